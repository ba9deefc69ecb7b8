// The machine settings: values refused with the file and line, messages
// that quote no more than a short excerpt, and settings files that are
// regular files of a sane size.
#include "pc/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "support/support.h"

namespace {

// Only a label for the messages: parse_settings is handed the text itself, so no file of this name
// has to exist.
const std::string NAME = "/etc/pc.ini";

// The error of a refused text, or "" when it is taken.
std::string refusal(const std::string& text) {
    // Fresh settings for every text, so nothing taken from one case can reach the next.
    pc::Settings s;
    std::string error;
    return pc::parse_settings(text, NAME, s, error) ? std::string() : error;
}

// A '#' or ';' counts as a comment mark only after a blank or a tab: "/tmp/label#1" and "|lp;x"
// are taken whole, while "/tmp/labels.txt # office" is refused rather than cut short. Dates need
// all their digits and a day that exists, so 29 February passes in 1992 and 2000 but not in 1991.
// In "\" the backslash escapes the second quote, which leaves the value unclosed.
TEST(Settings, ValuesAreCheckedWhole) {
    qt::TempDir t;
    struct Case {
        std::string text;
        const char* refused;  // part of the message, "" when taken
    } cases[] = {
        {"[clock]\ndate = 1990-02-31\n", ":2: date must be"},
        {"[clock]\ndate = 1991-02-29\n", ":2: date must be"},
        {"[clock]\ndate = 1990-04-31\n", ":2: date must be"},
        {"[clock]\ndate = 1992-02-29\n", ""},
        {"[clock]\ndate = 2000-02-29\n", ""},
        {"[clock]\ndate = 1990-12-31\n", ""},
        {"[clock]\ndate = 1990-2-3\n", ":2: date must be"},
        {"[clock]\ndate = 1990-02-03x\n", ":2: date must be"},
        {"[clock]\ndate = +990-02-03\n", ":2: date must be"},
        {"[printers]\nlpt1 = /tmp/labels.txt # office\n", ":2: a comment cannot follow"},
        {"[state]\n\ndir = /tmp/s\t# mine\n", ":3: a comment cannot follow"},
        {"[drives]\nC = / # root\n", ":2: a comment cannot follow"},
        {"[printers]\nlpt1 = /tmp/label#1\nlpt2 = |lp -d x#y\n", ""},
        {"[state]\ndir = /run/q ; my state\n", ":2: a comment cannot follow"},
        {"[printers]\nlpt1 = |lp\t;x\n", ":2: a comment cannot follow"},
        {"[printers]\nlpt1 = |lp;x\n", ""},
        {"[printers]\nlpt1 = \"/d #2\n", ":2: a quoted value without its closing"},
        {"[printers]\nlpt1 = \"/d\" # x\n", ":2: nothing may follow a quoted value"},
        {"[printers]\nlpt1 = \"a\"b\"\n", ":2: nothing may follow a quoted value"},
        {"[printers]\nlpt1 = \"\\\"\n", ":2: a quoted value without its closing"},
        {"# a comment line\n; another\n[video]\nadapter = mono\n", ""},
        {"[headless]\nscreen = " + t.path + "/none/screen.txt\n", ":2: screen"},
        {"[headless]\nscreen = " + t.path + "/screen.txt\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = refusal(c.text);
        if (*c.refused == '\0') {
            EXPECT_EQ(error, "");
        } else {
            // rfind with position 0 can match only at the start, so the message must begin with
            // the file name and a colon. The line number follows in c.refused; blank lines count,
            // which is why the [state] case expects 3.
            EXPECT_EQ(error.rfind(NAME + ":", 0), 0u) << error;
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        }
    }
}

// Each key lands in its own field; sections and keys in any case.
TEST(Settings, EveryKeyReachesItsField) {
    qt::TempDir t;
    const std::string text =
        "[VIDEO]\nAdapter = Monochrome\ndisplay = HEADLESS\n"
        "[drives]\nc = /\nH = " +
        t.path +
        "/\n"
        "[printers]\nlpt1 = |lp -o raw\nlpt2 =\n"
        "[state]\ndir = /run/q\n"
        "[headless]\nkeys = <Esc>y\nscreen = " +
        t.path +
        "/s.txt\n"
        "[mouse]\nenabled = No\n"
        "[commands]\nWait-On-Failure = no\n"
        "[clock]\ndate = 1990-03-07\n";
    pc::Settings s;
    std::string error;
    ASSERT_TRUE(pc::parse_settings(text, NAME, s, error)) << error;
    EXPECT_EQ(s.adapter, pc::Adapter::Mono);
    EXPECT_EQ(s.display, pc::DisplayKind::Headless);
    // The drive letter is stored in upper case and the slash at the end of H's folder is dropped,
    // but the lone "/" of C stays, as it would otherwise be empty.
    EXPECT_EQ(s.drives, (std::map<char, std::string>{{'C', "/"}, {'H', t.path}}));
    // The flags tell a printer set to nothing from one that is not mentioned: "lpt2 =" sets its
    // flag though the value is empty.
    EXPECT_TRUE(s.lpt1_set && s.lpt2_set);
    EXPECT_EQ(s.lpt1, "|lp -o raw");
    EXPECT_EQ(s.lpt2, "");
    EXPECT_EQ(s.state_dir, "/run/q");
    // The script is kept as written; parsing the settings does not turn it into key words.
    EXPECT_EQ(s.keys, "<Esc>y");
    EXPECT_EQ(s.screen_file, t.path + "/s.txt");
    EXPECT_FALSE(s.mouse);
    EXPECT_FALSE(s.wait_on_failure);
    // Year, month and day in one number: 1990 * 10000 + 3 * 100 + 7 = 19900307.
    EXPECT_EQ(s.fixed_year * 10000 + s.fixed_month * 100 + s.fixed_day, 19900307);

    struct Case {
        const char* text;
        const char* refused;
    } cases[] = {
        {"[video]\nadapter = cga\n", ":2: adapter must be auto, colour or mono, not 'cga'"},
        {"[video]\ndisplay = x\n", ":2: display must be terminal or headless, not 'x'"},
        {"[video]\nmode = 3\n", ":2: unknown key 'mode' in [video] (adapter, display)"},
        {"[printers]\nlpt3 = x\n", ":2: unknown key 'lpt3' in [printers] (lpt1, lpt2)"},
        {"[drives]\nCD = /\n", ":2: a drive is one letter A to Z, not 'cd'"},
        {"[drives]\nD = tmp\n", ":2: drive D needs an absolute host directory"},
        {"[state]\ndir = run\n", ":2: [state] dir must be an absolute path"},
        {"[mouse]\nenabled = maybe\n", ":2: enabled must be yes or no, not 'maybe'"},
        {"[commands]\nwait-on-failure = 1\n", ":2: wait-on-failure must be yes or no, not '1'"},
        {"[sound]\n", ":1: unknown section 'sound'"},
        {"lpt1 = x\n", ":1: 'lpt1' outside any section"},
        {"[video\n", ":1: section header without ']'"},
        {"[video]\nadapter\n", ":2: expected 'key = value'"},
        {"[video]\n = mono\n", ":2: missing key before '='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole message is compared here, so a change of wording or a new key in one of the
        // bracketed lists must be made in this table too. Keys are quoted in lower case: "CD" is
        // reported as 'cd'.
        EXPECT_EQ(refusal(c.text), NAME + c.refused);
    }
}

// A quoted value keeps what lies between its quotes, comment marks and
// blanks at its ends included.
TEST(Settings, QuotedValues) {
    struct Case {
        const char* value;  // as written after "lpt1 ="
        const char* taken;
    } cases[] = {
        {"\"/media/Disk #2\"", "/media/Disk #2"},
        {"\"|lp ; echo x\"", "|lp ; echo x"},
        {"\" padded \"", " padded "},
        {"\"\"", ""},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"a\\\\b\\017\"", "a\\b\\017"},
        {"|tr -d '\\017' > \"/x\"", "|tr -d '\\017' > \"/x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        pc::Settings s;
        std::string error;
        EXPECT_TRUE(
            pc::parse_settings(std::string("[printers]\nlpt1 = ") + c.value + "\n", NAME, s, error))
            << error;
        EXPECT_EQ(s.lpt1, c.taken);
    }
}

// A long or hostile value is quoted short and escaped.
TEST(Settings, MessagesQuoteAShortEscapedExcerpt) {
    // Terminal control sequences followed by 1048576 letters: printed raw, the first would act on
    // the user's terminal and the rest would flood it.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J" + std::string(1 << 20, 'x');
    // The same string is tried as a value, a key, a section name and a date, since each of them is
    // quoted by a message of its own.
    for (const std::string& text :
         {"[video]\nadapter = " + hostile + "\n", "[video]\n" + hostile + " = 1\n",
          "[" + hostile + "]\n", "[clock]\ndate = " + hostile + "\n"}) {
        const std::string error = refusal(text);
        ASSERT_FALSE(error.empty());
        // The bound is the file name and 160 characters, 11 + 160 = 171 here, however long the
        // input was.
        EXPECT_LT(error.size(), NAME.size() + 160) << error.substr(0, 300);
        // Printable ASCII alone is allowed, which also rules out a newline that would split the
        // message.
        for (char c : error) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
        EXPECT_NE(error.find("\\x1B]0;owned\\x07"), std::string::npos) << error;
    }
}

// A settings file that is a folder, a FIFO, a device or too large is
// refused at once, exit code 1, with the reason.
TEST(Settings, OnlyARegularFileOfSaneSize) {
    qt::TempDir t;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a program
    // that did so would hang until the time limit below.
    mkfifo((t / "fifo").c_str(), 0600);
    // 70 * 1024 letters are more than the 65536 bytes of the limit. The content is one valid
    // comment line, so nothing but the size can be the reason for refusing it.
    qt::write_file(t / "big.ini", "# " + std::string(70 * 1024, 'x') + "\n");
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {t.path, "folder"},
        {t / "fifo", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {t / "big.ini", "larger than 64 KB"},
        {t / "missing.ini", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A whole program is run because a refused file ends the process with exit code 1.
        qt::Run r =
            qt::run({.program = "portswap", .env = {"QUARLO_PC=" + c.path}, .timeout_s = 10});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Only a file of the user or root that no one else may write is used: the
// owner or a writer could choose commands the user's programs run.
TEST(Settings, OnlyAFileNoOtherUserControls) {
    // The stat record is filled in by hand, so owners such as root or user 1001 can be tried
    // without the right to make their files. The user is always 1000. In 0646 only the last digit
    // has the write bit, and in 0666 the group has it too, yet "every user" is what gets reported.
    struct Case {
        uid_t owner;
        mode_t mode;
        bool root_only;
        const char* refused;  // "" when used
    } cases[] = {
        {1000, 0600, false, ""},
        {1000, 0644, false, ""},
        {0, 0644, false, ""},
        {1001, 0600, false, "owned by another user (uid 1001)"},
        {1000, 0620, false, "writable by its group"},
        {1000, 0646, false, "writable by every user"},
        {0, 0666, false, "writable by every user"},
        {0, 0644, true, ""},
        {1000, 0644, true, "not owned by root (owner uid 1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.owner << " " << std::oct << c.mode << " " << c.root_only);
        struct stat st {};
        st.st_uid = c.owner;
        st.st_mode = S_IFREG | c.mode;
        std::string why;
        // The answer and the reason must agree: a file that is used leaves why empty, and a
        // refused one has the exact text.
        EXPECT_EQ(pc::settings_file_trusted(st, 1000, c.root_only, why), *c.refused == '\0');
        EXPECT_EQ(why, c.refused);
    }

    qt::TempDir t;
    qt::write_file(t / "pc.ini", "[video]\nadapter = mono\n");
    // The same rule on a real file, through a program: 0620 lets the group write and 0602 everyone
    // else. The shorter "writable by" below matches the messages of both.
    for (mode_t mode : {0620, 0602}) {
        // chmod sets the mode exactly, whereas a mode given when a file is created is cut down by
        // the umask.
        ASSERT_EQ(chmod((t / "pc.ini").c_str(), mode), 0);
        qt::Run r =
            qt::run({.program = "portswap", .env = {"QUARLO_PC=" + t / "pc.ini"}, .timeout_s = 10});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("machine settings '" + t / "pc.ini" + "': writable by"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
