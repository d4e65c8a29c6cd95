# SPDX-License-Identifier: GPL-3.0-or-later
# tovalin-smart.exe under Wine, beside the Linux build of the same sources (the default preset's
# build folder unless TOVALIN_LINUX_TOVALIN_SMART names another), and the metrics exposition.
set(TOVALIN_LINUX_TOVALIN_SMART ${PROJECT_SOURCE_DIR}/build/bin/tovalin-smart
    CACHE FILEPATH "The Linux tovalin-smart whose output the Windows one must match")
add_test(NAME tovalin_smart_windows
    COMMAND ${DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/test_tovalin_smart_windows.py
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tovalin-smart>
            ${TOVALIN_LINUX_TOVALIN_SMART} ${TOVALIN_FIXTURES})
set_tests_properties(tovalin_smart_windows PROPERTIES LABELS integration TIMEOUT 600)

tovalin_gtest(smart_metrics_tests
    SOURCES listed_drive_reads_test.cpp prometheus_metrics_test.cpp
    LIBRARIES tovalin_smart_metrics tovalin_platform_recorded tovalin_test_support)
