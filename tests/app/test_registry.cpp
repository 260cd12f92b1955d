/*
 * Checks a registry kept as text in the .reg format, at two levels. The first tests work in
 * memory: text goes through parse, is looked up or changed, and comes back through serialize,
 * often to be parsed again so that each direction checks the other. The later ones use real files
 * in a temporary folder: a root key is chosen first, then a key is opened, then values are read or
 * written, and the bytes on disk are compared. The last test only checks how environment variables
 * choose the path of each root's file.
 */
#include "app/RegFile.h"
#include "app/Registry.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

using vindora::app::RegFile;
using vindora::app::Registry;
using vindora::app::RegistryError;
using vindora::app::RootKey;
using vindora::test::readFile;
using vindora::test::ScopedEnv;
using vindora::test::TempDir;
using vindora::test::writeFile;

namespace {

// RegFile takes the whole key with its root in front, while Registry gets the root from setRootKey
// and the rest as a path.
constexpr const char* kKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98";

// Folds the outcomes of a lookup into one string, so that a single EXPECT_EQ can tell them apart:
// no such value, data that is not text, or the text itself. An empty text comes back as "" and
// differs from both markers.
std::string textOf(const RegFile& f, const char* key, const char* name) {
    const RegFile::Value* v = f.findValue(key, name);
    if (!v)
        return "<missing>";
    return v->text ? *v->text : "<not text>";
}

// Hands back the message so that the caller can search it. Only RegistryError is caught: an
// exception of another type leaves the function and fails the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RegistryError& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(RegFile, ReadsWhatRegeditWrites) {
    // The sample has a UTF-8 byte-order mark, CRLF line ends, hex data continued on a second line,
    // and a second section with a "DATA" of its own, which must not be taken for the first one's.
    const std::string content = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                                "\r\n"
                                "; written by hand\r\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"
                                "\"DATA\"=\"c:\\\\tavrex\\\\\"\r\n"
                                "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
                                "\"Typed\"=\"c:\\tavrex\"\r\n"
                                "\"Count\"=dword:0000002a\r\n"
                                "\"Bytes\"=hex:01,02,\\\r\n"
                                "  03\r\n"
                                "\"Expand\"=hex(2):25,00,41,00,0d,01,00,00\r\n"
                                "@=\"default\"\r\n"
                                "\r\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Other\\Deep]\r\n"
                                "\"DATA\"=\"elsewhere\"\r\n";
    const RegFile f = RegFile::parse(content, "x.reg");

    EXPECT_EQ(textOf(f, kKey, "DATA"), "c:\\tavrex\\");
    EXPECT_EQ(textOf(f, kKey, "data"), "c:\\tavrex\\"); // names ignore letter case
    EXPECT_EQ(textOf(f, "hkey_current_user\\software\\TAVREX98", "DATA"), "c:\\tavrex\\");
    EXPECT_EQ(textOf(f, kKey, "Quoted"), "say \"hi\"");
    EXPECT_EQ(textOf(f, kKey, "Typed"), "c:\\tavrex"); // a lone backslash is kept
    EXPECT_EQ(textOf(f, kKey, "Count"), "<not text>");
    EXPECT_EQ(textOf(f, kKey, "Bytes"), "<not text>");
    // Bytes pair up with the low one first: 25 00 is "%", 41 00 is "A", and 0d 01 is U+010D, "č",
    // which is C4 8D in UTF-8. The closing 00 00 is a terminator and no part of the text.
    EXPECT_EQ(textOf(f, kKey, "Expand"), "%A\xC4\x8D"); // hex(2) is UTF-16LE text
    EXPECT_EQ(textOf(f, kKey, "@"), "default");
    EXPECT_EQ(textOf(f, kKey, "Missing"), "<missing>");

    EXPECT_TRUE(f.hasKey("HKEY_CURRENT_USER\\SOFTWARE\\Other")); // a parent of a section
    EXPECT_TRUE(f.hasKey("\\HKEY_CURRENT_USER\\software\\other\\deep\\"));
    // Keys match by whole path parts; "Oth" is only the beginning of "Other".
    EXPECT_FALSE(f.hasKey("HKEY_CURRENT_USER\\SOFTWARE\\Oth"));
    EXPECT_FALSE(f.hasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98"));
}

// The result is checked twice: by parsing it again, and by searching the raw text, since only the
// text shows whether comments, continued lines and the spelling of names survived.
TEST(RegFile, WritingKeepsEveryOtherKeyAndValue) {
    const std::string content = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\n"
                                "; keep me\n"
                                "\"data\"=\"/srv/tavrex\"\n"
                                "\"Count\"=dword:00000001\n"
                                "\"Bytes\"=hex:01,02,\\\n"
                                "  03\n"
                                "\"CISLOEXEKUTORA\"=\"old\"\n\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
                                "\"X\"=\"y\"\n";
    RegFile f = RegFile::parse(content, "x.reg");
    f.setString(kKey, "CisloExekutora", "09\"2\\ a");
    f.setString("HKEY_CURRENT_USER\\SOFTWARE\\New", "V", "");
    const std::string out = f.serialize();

    const RegFile again = RegFile::parse(out, "x.reg");
    EXPECT_EQ(textOf(again, kKey, "CisloExekutora"), "09\"2\\ a");
    EXPECT_EQ(textOf(again, kKey, "DATA"), "/srv/tavrex");
    EXPECT_EQ(textOf(again, kKey, "Count"), "<not text>");
    EXPECT_EQ(textOf(again, "HKEY_CURRENT_USER\\SOFTWARE\\Other", "X"), "y");
    EXPECT_EQ(textOf(again, "HKEY_CURRENT_USER\\SOFTWARE\\New", "V"), "");
    // the value keeps the spelling of its name, raw data and comments stay as written
    EXPECT_NE(out.find("\"CISLOEXEKUTORA\"=\"09\\\"2\\\\ a\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Count\"=dword:00000001\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Bytes\"=hex:01,02,\\\n  03\n"), std::string::npos) << out;
    EXPECT_NE(out.find("; keep me\n"), std::string::npos) << out;
    EXPECT_EQ(RegFile::parse(out, "x.reg").serialize(), out);

    // A line break would end the quoted text in the middle, so the value is refused.
    EXPECT_THROW(f.setString(kKey, "CisloExekutora", "a\nb"), RegistryError);
}

// Names with characters that mean something in the format, such as brackets, a minus or a quote,
// must survive a change made to some other key. Otherwise saving one value could rename, lose or
// delete an unrelated key.
TEST(RegFile, EveryKeyReadsBackAfterARewrite) {
    struct Case {
        const char* written; // between the brackets
        const char* key;     // the key it reads as
    };
    const Case cases[] = {
        {"HKEY_CURRENT_USER\\SOFTWARE\\Other", "HKEY_CURRENT_USER\\SOFTWARE\\Other"},
        {"\\-Name", "-Name"}, // a leading backslash keeps the minus from deleting
        {"\\\\-Name\\", "-Name"},
        {"\\-", "-"},
        {"\\-Name\\-Sub", "-Name\\-Sub"},
        {"HKEY_CURRENT_USER\\-x\\y", "HKEY_CURRENT_USER\\-x\\y"},
        {" spaced key ", " spaced key "},
        {"a]b]", "a]b]"},
        {"[a", "[a"},
        {"k;\"=@", "k;\"=@"},
        {"Súd Plzeň-město", "Súd Plzeň-město"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string content = "Windows Registry Editor Version 5.00\r\n\r\n[" +
                                    std::string(c.written) + "]\r\n\"V\"=\"v\"\r\n\r\n[" + kKey +
                                    "]\r\n\"CisloExekutora\"=\"091\"\r\n";
        RegFile f = RegFile::parse(content, "x.reg");
        ASSERT_TRUE(f.hasKey(c.key));
        f.setString(kKey, "CisloExekutora", "092"); // what Edit1Exit does
        const RegFile again = RegFile::parse(f.serialize(), "x.reg");
        // Keys and values are compared, not text: a header may be spelled differently as long as
        // it reads as the same key.
        EXPECT_TRUE(again.sameKeysAndValues(f)) << f.serialize();
        EXPECT_EQ(textOf(again, c.key, "V"), "v");
        EXPECT_EQ(textOf(again, kKey, "CisloExekutora"), "092");
        // a key the program adds itself reads back as well
        RegFile added;
        // Here there is no earlier header to copy, so serialize has to build one. A name such as
        // -Name cannot go out as [-Name], which would mean a deletion.
        added.setString(c.key, "V", "w");
        EXPECT_EQ(textOf(RegFile::parse(added.serialize(), "x.reg"), c.key, "V"), "w");
    }

    // a line ended "\r\r\n" (found by the fuzz test) is written back as one that reads the same
    const RegFile stray = RegFile::parse("REGEDIT4\n; note\r\r\n[A]\r\n\"V\"=\"v\"\r\r\n", "x.reg");
    EXPECT_EQ(textOf(stray, "A", "V"), "v");
    EXPECT_EQ(RegFile::parse(stray.serialize(), "x.reg").serialize(), stray.serialize());

    // names the format cannot hold are refused, and the file stays as it was
    RegFile f =
        RegFile::parse("Windows Registry Editor Version 5.00\n\n[A]\n\"V\"=\"v\"\n", "x.reg");
    const std::string before = f.serialize();
    // A line break cannot stand inside a header or a quoted name, and a key made only of
    // backslashes has no name left once they are dropped.
    const std::pair<const char*, const char*> refused[] = {
        {"A\nB", "V"}, {"A\rB", "V"}, {"", "V"}, {"\\\\", "V"}, {"A", "V\nW"}, {"A", "V\r"},
    };
    for (const auto& [key, name] : refused) {
        SCOPED_TRACE(std::string(key) + " / " + name);
        EXPECT_THROW(f.setString(key, name, "x"), RegistryError);
        // addKey takes no value name. Where the key itself is fine and only the value name is bad,
        // a line break is put after the key, so that addKey has something to refuse: "A" becomes
        // "A\n".
        EXPECT_THROW(f.addKey(std::string(key) + (std::string(name) == "V" ? "" : "\n")),
                     RegistryError);
        EXPECT_EQ(f.serialize(), before);
    }
}

TEST(RegFile, ErrorsNameTheFileAndTheLine) {
    struct Case {
        const char* content;
        int line;
    };
    const Case cases[] = {
        {"REGEDIT5\n", 1},
        {"\xFF\xFEW\0i\0n\0", 1},
        {"Windows Registry Editor Version 5.00\n\n\"A\"=\"b\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=\"open\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=\"a\"b\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\nA=\"b\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\" \"b\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=text\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\n\"A\"=dword:xyz\n", 4},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=hex:01,0g\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"A\"=hex:01,\\\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string msg = messageOf([&] { RegFile::parse(c.content, "/tmp/r/HKLM.reg"); });
        EXPECT_NE(msg.find("/tmp/r/HKLM.reg"), std::string::npos) << msg;
        EXPECT_NE(msg.find("riadok " + std::to_string(c.line) + ":"), std::string::npos) << msg;
    }
    // an empty file is an empty registry, like a missing one
    EXPECT_FALSE(RegFile::parse("", "x.reg").hasKey(kKey));
}

// Points VINDORA_REGISTRY at a temporary folder before each test, so that Registry works on files
// there and not on the user's own.
class RegistryFiles : public ::testing::Test {
protected:
    void SetUp() override { env.set("VINDORA_REGISTRY", dir.path().string()); }
    std::filesystem::path file(const char* root) const {
        return dir / (std::string(root) + ".reg");
    }

    TempDir dir;
    ScopedEnv env;
};

TEST_F(RegistryFiles, OpenReadWriteRoundTrip) {
    writeFile(file("HKEY_LOCAL_MACHINE"), "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98]\r\n"
                                          "\"DATA\"=\"c:\\\\tavrex\"\r\n"
                                          "\"Num\"=dword:00000001\r\n");
    Registry reg;
    reg.setRootKey(RootKey::CurrentUser);
    EXPECT_FALSE(reg.keyExists("\\SOFTWARE\\Tavrex98")); // missing file: empty registry
    // Without the create flag a missing key makes the open return false and leaves no file behind.
    // Reading afterwards gives an empty text and no error.
    EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Tavrex98", false));
    EXPECT_EQ(reg.readString("DATA"), "");
    EXPECT_FALSE(std::filesystem::exists(file("HKEY_CURRENT_USER")));

    reg.setRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(reg.keyExists("\\SOFTWARE\\Tavrex98"));
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavrex98", true));
    EXPECT_TRUE(reg.valueExists("data"));
    EXPECT_EQ(reg.readString("DATA"), "c:\\tavrex");
    EXPECT_FALSE(reg.valueExists("CisloExekutora"));
    reg.writeString("CisloExekutora", "Ex 12/ž");
    EXPECT_EQ(reg.readString("CisloExekutora"), "Ex 12/ž");

    // The file itself is read, because readString alone would not prove that the value reached the
    // disk. The new line ends in CRLF like the others in this file.
    const std::string written = readFile(file("HKEY_LOCAL_MACHINE"));
    EXPECT_NE(written.find("\"CisloExekutora\"=\"Ex 12/ž\"\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\"Num\"=dword:00000001\r\n"), std::string::npos) << written;
    // replaced by a rename: no temporary file is left beside it
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // a change made by another program between two calls is seen
    writeFile(file("HKEY_LOCAL_MACHINE"), "Windows Registry Editor Version 5.00\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98]\n"
                                          "\"DATA\"=\"/srv\"\n");
    EXPECT_EQ(reg.readString("DATA"), "/srv");
}

// regedit exports in UTF-16 LE with a byte-order mark: such a file is read, and a write keeps it
// so, every other key and value with it.
TEST_F(RegistryFiles, AUtf16FileIsReadAndRewrittenInUtf16) {
    // Gives the bytes of a UTF-16 LE file: the mark FF FE, then the low and the high byte of each
    // code unit. "č", U+010D, becomes 0D 01; U+1F600 takes the two units D83D and DE00, so four
    // bytes.
    const auto utf16 = [](const std::u16string& text) {
        std::string out = "\xFF\xFE";
        for (char16_t u : text) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    };
    const std::u16string before = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                  u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98]\r\n"
                                  u"\"DATA\"=\"c:\\\\tavrex\\\\spisy č. 1\"\r\n"
                                  u"\"Poznámka\"=\"\U0001F600 ľ\"\r\n"
                                  u"\"Num\"=dword:00000001\r\n";
    writeFile(file("HKEY_LOCAL_MACHINE"), utf16(before));
    Registry reg;
    reg.setRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavrex98", false));
    EXPECT_EQ(reg.readString("DATA"), "c:\\tavrex\\spisy č. 1");
    EXPECT_EQ(reg.readString("Poznámka"), "\U0001F600 ľ");
    reg.writeString("CisloExekutora", "Ex 12/ž");
    // The whole file is compared: the old bytes must all be there, mark included, with just the
    // new line added at the end.
    EXPECT_EQ(readFile(file("HKEY_LOCAL_MACHINE")),
              utf16(before + u"\"CisloExekutora\"=\"Ex 12/ž\"\r\n"));

    // A text that is not UTF-8 cannot go into it: refused, and the file stays as it was.
    const std::string written = readFile(file("HKEY_LOCAL_MACHINE"));
    // C3 opens a two-byte UTF-8 sequence, but a space follows it, so the text has no UTF-16 form.
    EXPECT_THROW(reg.writeString("Iné", "bad \xC3 byte"), RegistryError);
    EXPECT_EQ(readFile(file("HKEY_LOCAL_MACHINE")), written);

    // A lone surrogate is no text: the line is named.
    const std::string broken = utf16(u"Windows Registry Editor Version 5.00\r\n[X]\r\n\"A\"=\"") +
                               std::string("\x00\xD8", 2) + utf16(u"\"\r\n").substr(2);
    // The bytes 00 D8 are the unit D800, the first half of a pair, and a quote follows where the
    // second half belongs. The substr(2) drops the mark that utf16 puts in front, as it belongs
    // only at the start of a file.
    const std::string msg = messageOf([&] { RegFile::parse(broken, "r.reg"); });
    EXPECT_NE(msg.find("riadok 3:"), std::string::npos) << msg;
}

TEST_F(RegistryFiles, CreatesAMissingKeyWithItsFolder) {
    TempDir other;
    env.set("VINDORA_REGISTRY", (other / "not" / "yet").string());
    Registry reg;
    reg.setRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavrex98", true));
    EXPECT_TRUE(reg.keyExists("\\SOFTWARE\\Tavrex98"));
    EXPECT_FALSE(reg.valueExists("DATA"));
    // Opening with the create flag is enough to write the file, with an empty key in it, before a
    // value is stored.
    EXPECT_EQ(readFile(other / "not" / "yet" / "HKEY_CURRENT_USER.reg"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\n");
}

// In the current user's file only the type of a value is wrong, so the key opens and the error
// comes when the value is read as text. In the local machine's file a line cannot be parsed, so
// keyExists and openKey already throw.
TEST_F(RegistryFiles, ErrorsNameTheValueOrTheFile) {
    writeFile(file("HKEY_CURRENT_USER"), "Windows Registry Editor Version 5.00\n"
                                         "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\n"
                                         "\"DATA\"=dword:00000001\n");
    writeFile(file("HKEY_LOCAL_MACHINE"), "Windows Registry Editor Version 5.00\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrex98]\n"
                                          "\"DATA\"=\"unclosed\n");
    Registry reg;
    reg.setRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavrex98", true));
    EXPECT_TRUE(reg.valueExists("DATA"));
    std::string msg = messageOf([&] { reg.readString("DATA"); });
    EXPECT_NE(msg.find("\"DATA\""), std::string::npos) << msg;
    EXPECT_NE(msg.find("nie je text"), std::string::npos) << msg;

    reg.setRootKey(RootKey::LocalMachine);
    msg = messageOf([&] { reg.keyExists("\\SOFTWARE\\Tavrex98"); });
    EXPECT_NE(msg.find(file("HKEY_LOCAL_MACHINE").string() + " sa nedá prečítať, riadok 3:"),
              std::string::npos)
        << msg;
    msg = messageOf([&] { reg.openKey("\\SOFTWARE\\Tavrex98", true); });
    EXPECT_NE(msg.find("riadok 3"), std::string::npos) << msg;
    // the file that could not be read is not replaced
    EXPECT_NE(readFile(file("HKEY_LOCAL_MACHINE")).find("unclosed"), std::string::npos);
}

// A plain file stands where a folder is needed, so nothing can be created below it. openKey
// reports this by returning false; reads then act as on a missing value, and the write is what
// throws, naming the value.
TEST_F(RegistryFiles, AKeyThatCannotBeCreatedReadsEmptyAndRefusesWrites) {
    writeFile(dir / "blocker", "a file where the registry folder should be");
    env.set("VINDORA_REGISTRY", (dir / "blocker" / "registry").string());
    Registry reg;
    reg.setRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Tavrex98", true));
    EXPECT_FALSE(reg.valueExists("DATA"));
    EXPECT_EQ(reg.readString("DATA"), "");
    const std::string msg = messageOf([&] { reg.writeString("CisloExekutora", "1"); });
    EXPECT_NE(msg.find("\"CisloExekutora\""), std::string::npos) << msg;
}

// Each unset uncovers the next choice. VINDORA_REGISTRY holds both files; without it the current
// user's file goes below XDG_CONFIG_HOME, or below .config in HOME when that is unset too, while
// the local machine's goes to /etc/vindora.
TEST(RegistryLocation, FollowsTheEnvironment) {
    ScopedEnv env;
    env.set("VINDORA_REGISTRY", "/r");
    env.set("XDG_CONFIG_HOME", "/cfg");
    env.set("HOME", "/home/u");
    EXPECT_EQ(vindora::app::registryFile(RootKey::CurrentUser).generic_string(),
              "/r/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(vindora::app::registryFile(RootKey::LocalMachine).generic_string(),
              "/r/HKEY_LOCAL_MACHINE.reg");
    env.unset("VINDORA_REGISTRY");
    EXPECT_EQ(vindora::app::registryFile(RootKey::CurrentUser).generic_string(),
              "/cfg/vindora/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(vindora::app::registryFile(RootKey::LocalMachine).generic_string(),
              "/etc/vindora/HKEY_LOCAL_MACHINE.reg");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(vindora::app::registryFile(RootKey::CurrentUser).generic_string(),
              "/home/u/.config/vindora/HKEY_CURRENT_USER.reg");
}
