// SPDX-License-Identifier: GPL-3.0-or-later
#include "power_command.h"

#include "drive/ata_command.h"
#include "drive/power_mode.h"
#include "json_writer.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_recorder.h"

#include <iostream>

namespace tovalin {

// Asks through a recorder placed around the drive, then builds one JSON object from the answer and
// the recorded commands.
int RunPowerQuestion(DriveIo& drives, int driveNumber)
{
    Transcript transcript;
    TranscriptRecorder recorder(drives, transcript);
    // The question has to go through the recorder: asked of drives directly, it would leave the
    // transcript without steps and Commands empty.
    const PowerModeAnswer answer = CheckPowerMode(recorder, driveNumber);
    JsonWriter json;
    json.beginObject();
    json.key("DriveNumber");
    json.value(std::int64_t{driveNumber});
    json.key("PowerMode");
    json.value(PowerModeName(answer.mode));
    if (answer.count) {
        json.key("Count"); // the count register as the drive answered it
        json.value(std::int64_t{*answer.count});
    }
    json.key("ErrorText");
    json.value(answer.errorText);
    json.key("Commands");
    json.beginArray();
    for (const TranscriptStep& step : transcript.steps) {
        // Steps that hold no ATA request are left out.
        if (const auto request = AtaRequestOf(step)) {
            json.value(AtaCommandName(request->registers));
        }
    }
    json.endArray();
    json.endObject();
    std::cout << json.text() << "\n";
    // The count decides the status, not the mode's name. The JSON is already out, so a failure
    // still shows which commands were sent.
    if (!answer.count) {
        std::cerr << "tovalin-smart: the drive did not tell its power mode"
                  << (answer.errorText.empty() ? std::string() : ": " + answer.errorText) << "\n";
        return 1;
    }
    return 0;
}

} // namespace tovalin
