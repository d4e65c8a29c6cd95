# SPDX-License-Identifier: GPL-3.0-or-later
# The registry store's values are the registry's own: what the program writes, Wine's `reg`
# reads with the types of the settings layout, and what `reg add` stores, the program reads.
#   cmake -DWINE_RUN=cmake/wine-run -DPREFIX=dir -DPROBE=registry_probe.exe -P reg_query_test.cmake
set(mon "HKCU\\SOFTWARE\\Quaren corporation\\Tovalin\\Mon")
set(run "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")

function(wine_run out)
    execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" ${ARGN} RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}${errors}")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect output pattern)
    if(NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "expected /${pattern}/ in:\n${output}")
    endif()
endfunction()

# Wine's services start with the first program and outlive it; started here with their output
# in a file, they hold no pipe of a later call open, so each call below returns when it is done.
execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" wineboot OUTPUT_FILE "${PREFIX}.log"
                ERROR_FILE "${PREFIX}.errors.log")

# The run list is Windows' own, and the program never makes it.
wine_run(ignored reg add "${run}" /f)
execute_process(COMMAND "${WINE_RUN}" "${PREFIX}" reg delete
                "HKCU\\SOFTWARE\\Quaren corporation" /f OUTPUT_QUIET ERROR_QUIET)

wine_run(ignored "${PROBE}" write)
wine_run(settings reg query "${mon}")
expect("${settings}" "RTimer[ \t]+REG_DWORD[ \t]+0x927c0")
expect("${settings}" "WDC WD5000AAKS-00TMA0[ \t]+REG_DWORD[ \t]+0xff0000ff")
expect("${settings}" "SMTPServer[ \t]+REG_SZ[ \t]+mail\\.example\\.org")
# A backslash in a model text is escaped: one drive key, not two nested ones.
expect("${settings}" "Tovalin\\\\Mon\\\\Maker%5CModel 100%25")
wine_run(drive reg query "${mon}\\Maker%5CModel 100%25" /v "Start/Stop Count")
expect("${drive}" "Start/Stop Count[ \t]+REG_SZ[ \t]+Send mail")
wine_run(entry reg query "${run}" /v Tovalin)
expect("${entry}" "Tovalin[ \t]+REG_SZ[ \t]+\"[A-Z]:\\\\[^\"]*\\\\registry_probe\\.exe\"")

wine_run(ignored reg add "${mon}" /v Port /t REG_DWORD /d 2525 /f)
wine_run(ignored reg add "${mon}" /v Subject /t REG_SZ /d "Disk alarm" /f)
wine_run(ignored reg add "${mon}" /v Log /t REG_SZ /d 1 /f)
wine_run(read "${PROBE}" read)
expect("${read}" "Port=2525")
expect("${read}" "Subject=Disk alarm")
expect("${read}" "Log=error: Invalid data type for the value \"Log\"")
