#pragma once
// Keeps a replay file up to date while a run goes on, so that whatever ends
// the run (a crash, a closed window, a killed process) the file holds every
// key taken until then and loads as a replay.
//
// The recording never destroys a file it did not write. A target that does
// not exist is made at once. Over an existing one, the recording goes to a
// new file beside it, which takes the target's place (in one step: the
// target is always either the old file or the new one, whole) only when
// the first key is added; a run that takes no key leaves the target as it
// was and removes the new file. Either file is in the target's folder, so
// opening the recorder is the check that the folder can be written.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/common/key_list.h"
#include "host/common/replay_file.h"

namespace vorx {

class ReplayRecorder {
public:
    // Writes the header of `start`, and its keys, to the new file beside
    // `path` (keys in `start` put it in place at once). Throws InputError when the file cannot be made or a key or a
    // header line cannot be written, before anything is written.
    ReplayRecorder(const std::string& path, const Replay& start);
    // Ends the key lines and closes the file; without a key added, removes
    // the new file and leaves the target as it was.
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Appends one key and hands it to the system before returning, so a
    // process that dies later has it in the file. The first key also puts
    // the file in the target's place. Throws InputError when it cannot.
    void add(const std::string& key);
    // Appends several keys and hands them over once, for a program that
    // collects keys and saves them together (it keeps them safe only from
    // this call on).
    void add(const KeyList& keys);

    const std::string& path() const { return path_; }
    // Whether the recording is the target now.
    bool placed() const { return placed_; }

private:
    void write(std::string_view text);
    void place();

    std::string path_;     // the target, as the person named it
    std::string target_;   // the file it becomes: the target, or the file a link names
    std::string partial_;  // the new file while no key is added
    std::FILE* file_ = nullptr;
    std::size_t lineLength_ = 0;
    std::size_t written_ = 0;  // bytes in the file so far
    bool placed_ = false;
};

}  // namespace vorx
