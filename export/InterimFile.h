#pragma once

#include "export/ExportDocument.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace vindora::cee {

// The interim file "ExportNE.xml": the document so far and the three trailer lines. A kill at
// any moment leaves it as the last save or the save before left it, never torn: each save
// completes the other of two copies ("ExportNE.xml.<process>-<copy>.tmp") and renames it over
// the file, whose own copy keeps a temporary name for the save after (on Linux the two names
// are swapped in one step). Each save writes only what that copy lacks (the document's growth
// over two saves, then the trailer again), so that continuous saving costs in proportion to the
// document, not to its square. Where the folder holds no hard links, the file is written in
// place, as it then can only be.
//
// The writes and swaps are done by a writer thread of the file's own, so that the run does not
// wait for the disk after every case: save() hands over a copy of the bytes new since the last
// one and returns, and the writer brings the file to the newest state handed over, one save for
// every case that came while it was busy. The writer sees only what is handed to it, never the
// document.
class InterimFile {
public:
    explicit InterimFile(std::filesystem::path path);
    // Saves what was handed over, then removes the copy that is not the file; a failure then
    // is not reported (finish() reports it).
    ~InterimFile();
    InterimFile(const InterimFile&) = delete;
    InterimFile& operator=(const InterimFile&) = delete;

    // Hands the document over to be saved. FileError when the save before failed, or when this
    // one does where it waits for its own outcome: the first save, and the one after a failure.
    void save(const ExportDocument& doc);
    // Waits until everything handed over is saved and the writer has ended; FileError when a
    // save failed since the last report.
    void finish();

private:
    struct Copy {
        std::filesystem::path temporary; // its name while it is not the file
        std::FILE* file = nullptr;
        std::size_t written = 0; // document bytes in it before the trailer
        bool exists = false;
    };

    // The run's side.
    void handOver(std::unique_lock<std::mutex>& lock, const ExportDocument& doc);
    void waitUntilSaved(std::unique_lock<std::mutex>& lock);
    std::string takeFailure();

    // The writer's side.
    void writerLoop();
    void take(bool fromStart, bool stateDue);
    void saveState();
    // Brings the copy to the kept bytes' end, the trailer after them when asked; false with
    // errno set on failure.
    bool bringUp(Copy& copy, const std::filesystem::path& at, bool withTrailer);
    bool fillFromFile(Copy& copy, std::size_t upTo);
    void keepFor(const Copy& behind);
    [[noreturn]] void fail(const char* failed, int error, Copy& copy);

    const std::filesystem::path m_path;

    // Shared by the run and the writer, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the writer: bytes or a state handed over, or the end
    std::condition_variable m_room;  // the run: the writer took the bytes handed over
    std::condition_variable m_saved; // the run: the writer is idle with nothing handed over
    std::string m_handed;            // bytes handed over and not yet taken by the writer
    bool m_fromStart = false;        // m_handed starts the document anew (after a failure)
    bool m_stateDue = false;         // m_handed ends a state to be saved
    bool m_busy = false;             // the writer works on what it took
    bool m_waiting = false;          // the writer waits for m_wake
    bool m_stop = false;
    std::string m_failure;           // the message of a failed save not yet reported
    bool m_resend = false;           // the writer needs the whole document again

    // The run's own.
    std::thread m_writer;
    std::size_t m_handedUpTo = 0; // document bytes handed over so far
    bool m_waitForOutcome = true; // the next save waits for its own outcome

    // The writer's own (the run's once the writer has ended).
    Copy m_copies[2];
    int m_named = -1;        // the copy that is the file now
    bool m_inPlace = false;  // no hard links here: the named copy is written in place
    bool m_exchanges = true; // the system swaps two names in one step (Linux)
    std::string m_taken;     // what the writer took, emptied again at once
    std::string m_kept;      // document bytes from m_keptFrom: what a copy may still lack
    std::size_t m_keptFrom = 0;
};

} // namespace vindora::cee
