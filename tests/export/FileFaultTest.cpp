// The files that must not be torn, under writes that fail part-way (the in-process seam
// failWritesAfter: a disk that fills after N more bytes), on every system the program runs on.
#include "export/AtomicFile.h"
#include "export/ExportDocument.h"
#include "export/ExportLock.h"
#include "export/FileIo.h"
#include "export/InterimFile.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vindora::cee;

namespace {

// The folder's entries, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Lifts the seam however the test ends.
struct FailingWrites {
    explicit FailingWrites(long long after) { failWritesAfter(after); }
    ~FailingWrites() { failWritesAfter(-1); }
};

const std::string kTrailer = "</executor>\r\n</CEEDATA>\r\n<software_version>Orlanta - Tavrex2007 "
                             "1.0</software_version>\r\n";

} // namespace

// A write that fails after any number of bytes leaves the target as it was and no file beside it.
TEST(FailingWrites, AtomicFileKeepsTheTargetWhole) {
    vindora::test::TempDir dir;
    const fs::path target = dir.path() / "Export.xml";
    write(target, "earlier export");
    const std::string content(100000, 'x');
    for (long long after : {0LL, 1LL, 4095LL, 4096LL, 99999LL}) {
        SCOPED_TRACE(after);
        {
            AtomicFile file(target);
            FailingWrites failing(after);
            EXPECT_THROW(
                {
                    file.write(std::string_view(content));
                    file.commit();
                },
                FileError);
        }
        EXPECT_EQ(read(target), "earlier export");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Export.xml"});
    }
    {
        AtomicFile file(target);
        FailingWrites failing(static_cast<long long>(content.size()));
        file.write(std::string_view(content)); // exactly enough room
        file.commit();
    }
    EXPECT_EQ(read(target), content);
}

// The export document spilling into the temporary file as it grows, with the disk full at a
// moment of the spill or of the final write: the save fails, and the earlier file stays.
TEST(FailingWrites, ASpilledDocumentFailsItsSaveWhole) {
    vindora::test::TempDir dir;
    const fs::path target = dir.path() / "Export.xml";
    write(target, "earlier export");
    const std::string line = "<name>" + std::string(300, 'y') + "</name>";
    for (long long after : {10LL, 5LL << 20, 12LL << 20}) {
        SCOPED_TRACE(after);
        {
            AtomicFile file(target);
            ExportDocument doc;
            doc.spillTo(file.openTemporary());
            FailingWrites failing(after);
            for (int i = 0; i < 50000; ++i) {
                doc.append(line);
                doc.spill();
            }
            EXPECT_THROW(
                {
                    file.write(doc);
                    file.commit();
                },
                FileError);
        }
        EXPECT_EQ(read(target), "earlier export");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Export.xml"});
    }
}

// A save of the interim file cut short anywhere leaves the file as the save before left it; the
// failure is reported (at the latest when the saving is finished), the next save completes it,
// and the run leaves nothing beside it. Saves that are not waited for in between take the
// writer's own way: a large one in pieces, the copy behind filled from the file.
TEST(FailingWrites, InterimFileKeepsItsLastCompleteState) {
    vindora::test::TempDir dir;
    const fs::path path = dir.path() / "ExportNE.xml";
    write(path, "an earlier run's interim file");
    ExportDocument doc;
    doc.append("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>");
    {
        InterimFile interim(path);
        std::string last = read(path);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(round);
            for (int i = 0; i < 40; ++i) {
                doc.append("<cause>" + std::to_string(round) + "-" + std::to_string(i) +
                           std::string(90, 'z') + "</cause>");
            }
            if (round % 3 == 2) {
                FailingWrites failing(round * 37 % 200);
                EXPECT_THROW(
                    {
                        interim.save(doc);
                        interim.finish();
                    },
                    FileError);
                EXPECT_EQ(read(path), last);
                continue;
            }
            if (round % 4 == 3) {
                // more than the writer keeps in memory, handed over without a wait between
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 4000; ++j) {
                        doc.append("<line>" + std::to_string(j) + std::string(400, 'q') +
                                   "</line>");
                    }
                    interim.save(doc);
                }
            }
            interim.save(doc);
            interim.finish();
            last = doc.bytes() + kTrailer;
            EXPECT_EQ(read(path), last);
        }
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ExportNE.xml"});
}

// The out folder's lock, as two runs see it: the second is refused while the first holds it
// (LockFileEx on Windows, flock elsewhere: each open of the file is a holder of its own), and
// gets it once the first has let go. A folder without room for the file is locked by nobody.
TEST(ExportLock, OneHolderAtATime) {
    vindora::test::TempDir dir;
    {
        const ExportLock first(dir.path());
        EXPECT_THROW(ExportLock second(dir.path()), ExportBusyError);
        try {
            ExportLock second(dir.path());
        } catch (const ExportBusyError& e) {
            EXPECT_NE(std::string(e.what()).find("práve exportuje iný beh programu"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_NO_THROW(ExportLock again(dir.path()));
    EXPECT_NO_THROW(ExportLock missing(dir.path() / "no such folder"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{ExportLock::kFileName});
}
