// Standard output onto the screen or descriptor 1, standard input, the date.
#include <string>

#include "dos_fixture.h"
#include "pc/pc.h"

namespace {

using namespace std::string_literals;

class DosConsole : public DosTest {
   protected:
    // Puts a CountingBackend in place and then makes a video call, so the display is already
    // running when the test writes. `owns` is set before that call. The returned pointer is for
    // reading the counters; the tests never delete it.
    CountingBackend* start_display(bool owns_stdout) {
        auto* b = new CountingBackend;
        b->owns = owns_stdout;
        pc::set_backend(b);
        // The zeroed registers also supply page 0, row 0 and column 0 to the call.
        REGS r{};
        r.ax = 0x0200;  // cursor to 0,0: the display starts
        int86(0x10, &r, &r);
        return b;
    }
};

TEST_F(DosConsole, WithoutTheScreenBytesGoToDescriptorOneUnchanged) {
    const std::string long_text(3000, 'L');
    {
        // The inner block puts descriptor 1 back before the file is read, so dos_flush has to run
        // inside it, while the descriptor still leads to the file.
        Redirect out(1, path("out"), false);
        dos_puts("a\nb\r");
        dos_putc(7);
        dos_putc(0);
        // The count is 3000 + 4: three characters for "42-" and one for the bar.
        EXPECT_EQ(dos_printf("%d-%s|", 42, long_text.c_str()), int(long_text.size() + 4));
        dos_write_stdout("\x1a", 1);
        dos_flush();
    }
    // The `s` suffix keeps the NUL in the string. The literal ends before "42-" because \042 would
    // be read as one octal escape.
    EXPECT_EQ(get("out"), "a\nb\r\x07\0"s + "42-" + long_text + "|\x1a");
    EXPECT_FALSE(pc::display_started());
}

TEST_F(DosConsole, OnTheScreenBytesAreTeletypeOutput) {
    CountingBackend* b = start_display(true);
    // Drops the calls made while starting the display, so that the count below covers the text
    // alone.
    pc::reset_int_counts();
    {
        Redirect out(1, path("out"), false);
        dos_printf("%02d/%02d", 3, 7);
        dos_puts("\r\nX\x07Y\nZ\bW");
        dos_flush();
    }
    EXPECT_EQ(get("out"), "");
    qt::Dump d = qt::screen();
    EXPECT_EQ(d.text_at(0, 0, 6), "03/07 ");
    EXPECT_EQ(d.text_at(0, 1, 3), "XY ");
    // The backspace returns to column 0 and W replaces Z, which leaves the cursor in column 1.
    EXPECT_EQ(d.text_at(0, 2, 2), "W ");  // LF goes out as CR LF
    EXPECT_EQ(d.cur_col, 1);
    EXPECT_EQ(d.cur_row, 2);
    EXPECT_EQ(b->beeps, 1);
    // Five calls for "03/07" and ten for the rest: CR, CR LF, X, Y, CR LF, Z, BS, W.
    EXPECT_EQ(pc::int_count(0x10, 0x0E), 15u);  // a CR before each LF, nothing for the BEL
}

TEST_F(DosConsole, AScreenOnAnotherTerminalLeavesStandardOutputAlone) {
    start_display(false);
    {
        Redirect out(1, path("out"), false);
        dos_puts("plain");
        dos_flush();
    }
    EXPECT_EQ(get("out"), "plain");
    EXPECT_EQ(qt::screen().text_at(0, 0, 5), "     ");
}

TEST_F(DosConsole, StandardInputIsATextStream) {
    // CR LF is read as LF, and byte 1A ends the stream, so "ef" is never delivered. The literal is
    // split because e and f would otherwise extend the hex escape.
    put("in",
        "ab\r\ncd\r\n\x1a"
        "ef");
    Redirect in(0, path("in"), true);
    dos_reset_for_test({}, "");
    std::string got;
    // Six characters arrive in ten reads; the other four show that the end is reported again on
    // each further read.
    for (int i = 0; i < 10; ++i) {
        int c = dos_getchar();
        got += c < 0 ? '$' : char(c);
    }
    EXPECT_EQ(got, "ab\ncd\n$$$$");
}

TEST_F(DosConsole, FixedDateFromTheSettings) {
    pc::Settings s;
    s.fixed_year = 1990;
    s.fixed_month = 3;
    s.fixed_day = 7;
    qt::reset_pc(false, &s);
    int y = 0, m = 0, d = 0;
    dos_getdate(&y, &m, &d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19900307);
    // Without settings the date is no longer fixed, so only its range can be checked.
    qt::reset_pc();
    dos_getdate(&y, &m, &d);
    EXPECT_GE(y, 2024);
    EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31);
}

}  // namespace

namespace {

// Uses a separate process, because what happens at program start and end can't be observed inside
// the test's own.
qt::Run probe(std::vector<std::string> args) {
    qt::RunSpec spec;
    spec.program = "dos_probe";
    spec.args = std::move(args);
    return qt::run(spec);
}

TEST(DosProgram, ComspecIsSetAtStartWhenMissing) {
    qt::Run r = probe({"comspec"});  // the run clears COMSPEC
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/bin/sh");
}

TEST(DosProgram, BufferedOutputSurvivesEveryEnd) {
    const std::string text(100, 'x');  // stays in the buffer until the end
    // The probe never calls dos_flush itself, so the text must be written out by dos_exit here and
    // by the return from main below.
    qt::Run by_exit = probe({"exit", "fatal"});
    EXPECT_EQ(by_exit.status, 5);
    EXPECT_EQ(by_exit.out, "fatal");
    qt::Run by_return = probe({"return", text});
    EXPECT_EQ(by_return.status, 0);
    EXPECT_EQ(by_return.out, text);
}

}  // namespace
