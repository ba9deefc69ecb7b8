// portswap as a whole program, and the printer table kept between programs:
// quarlbl prints to whichever printer LPT1's port word names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

const std::string MESSAGES =
    "\nPELCOR Printer Port Swap Utility\n\nLPT1 and LPT2 addresses swapped.\n";

std::string boot_id() {
    std::string id = qt::read_file("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id.empty() ? "unknown" : id;
}

std::string state_text(const char* lpt1, const char* lpt2) {
    return std::string("lpt1=") + lpt1 + "\nlpt2=" + lpt2 + "\nboot=" + boot_id() + "\n";
}

// A machine whose printer table is kept in `state` and whose two printers
// are files.
struct Machine {
    qt::TempDir dir;
    std::string state = dir / "state";
    std::string printer1 = dir / "printer1";
    std::string printer2 = dir / "printer2";
    std::string table = state + "/printers";

    Machine() {
        mkdir(state.c_str(), 0700);
        qt::write_file(dir / "QUARLO.CFG", qt::valid_config());
    }
    qt::Run run(const std::string& program, std::vector<std::string> args = {}) const {
        qt::RunSpec spec;
        spec.program = program;
        spec.args = std::move(args);
        spec.cwd = dir.path;
        spec.ini_extra = "[printers]\nlpt1 = " + printer1 + "\nlpt2 = " + printer2 +
                         "\n[state]\ndir = " + state + "\n";
        return qt::run(spec);
    }
    std::string kept() const { return qt::read_file(table); }
};

struct Stamp {
    ino_t inode;
    timespec mtime;
    bool operator==(const Stamp& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stamp(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_mtim};
}

TEST(PortSwap, SwapsAndSwapsBack) {
    struct Case {
        const char *lpt1, *lpt2;
    };
    for (Case c : {Case{"0378", "0278"}, Case{"0378", "0000"}, Case{"0000", "0000"}}) {
        SCOPED_TRACE(std::string(c.lpt1) + "/" + c.lpt2);
        Machine m;
        qt::write_file(m.table, state_text(c.lpt1, c.lpt2));
        qt::Run first = m.run("portswap", {"ignored", "args"});
        EXPECT_EQ(first.out, MESSAGES);
        EXPECT_EQ(m.kept(), state_text(c.lpt2, c.lpt1));
        EXPECT_EQ(m.run("portswap").out, MESSAGES);
        EXPECT_EQ(m.kept(), state_text(c.lpt1, c.lpt2));
    }
}

// With no kept table the machine starts from its power-on table.
TEST(PortSwap, PowerOnTableAndUnchangedTableNotWritten) {
    Machine m;
    m.run("portswap");
    EXPECT_EQ(m.kept(), state_text("0278", "0378"));
    Stamp before = stamp(m.table);
    EXPECT_EQ(m.run("quarlbl", {"QUARLO.CFG", "N"}).status, 0);
    EXPECT_TRUE(stamp(m.table) == before);

    // Both words zero: the swap changes nothing and writes nothing.
    qt::write_file(m.table, state_text("0000", "0000"));
    before = stamp(m.table);
    EXPECT_EQ(m.run("portswap").out, MESSAGES);
    EXPECT_TRUE(stamp(m.table) == before);
    // LPT1 without a port: the printer cannot be opened.
    qt::Run none = m.run("quarlbl", {"QUARLO.CFG", "N"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("\n\n Printer open error\n"), std::string::npos);
}

TEST(PortSwap, LabelFollowsTheSwap) {
    Machine m;
    auto printed = [&](const char* option) {
        EXPECT_EQ(m.run("quarlbl", {"QUARLO.CFG", option}).status, 0);
        return std::pair{qt::read_file(m.printer1), qt::read_file(m.printer2)};
    };
    auto [e1, e2] = printed("E");
    EXPECT_NE(e1.find('\x0f'), std::string::npos);
    EXPECT_EQ(e2, "");
    m.run("portswap");
    auto [l1, l2] = printed("L");
    EXPECT_EQ(l1, e1);
    EXPECT_NE(l2.find("\x1b(s16.6H"), std::string::npos);
    m.run("portswap");
    auto [n1, n2] = printed("N");
    EXPECT_EQ(n1.substr(0, e1.size()), e1);
    std::string n_label = n1.substr(e1.size());
    EXPECT_EQ(std::count(n_label.begin(), n_label.end(), '\n'), 32);
    EXPECT_EQ(n_label.find_first_of("\x0f\x12\x1b"), std::string::npos);
    EXPECT_EQ(n2, l2);
}

// Swaps and labels at once: the kept table is always whole, every label
// reaches one printer whole, no temporary file stays behind.
TEST(PortSwap, ConcurrentRuns) {
    Machine m;
    m.run("quarlbl", {"QUARLO.CFG", "N"});
    const std::string label = qt::read_file(m.printer1);
    qt::write_file(m.printer1, "");
    constexpr int THREADS = 6, RUNS = 5;
    std::vector<std::thread> threads;
    std::vector<int> failures(THREADS, 0);
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < RUNS; i++) {
                qt::Run r = t % 2 ? m.run("portswap") : m.run("quarlbl", {"QUARLO.CFG", "N"});
                if (r.status != 0) failures[t]++;
            }
        });
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    std::string kept = m.kept();
    EXPECT_TRUE(kept == state_text("0378", "0278") || kept == state_text("0278", "0378")) << kept;
    std::string printed = qt::read_file(m.printer1) + qt::read_file(m.printer2);
    EXPECT_EQ(printed.size(), label.size() * (THREADS / 2) * RUNS);
    for (size_t at = 0; at + label.size() <= printed.size(); at += label.size())
        EXPECT_EQ(printed.compare(at, label.size(), label), 0);
    int files = 0;
    for (const char* name : {"printers", "printers.lock"})
        files += qt::file_exists(m.state + "/" + name);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(std::system(("test $(ls -A " + m.state + " | wc -l) -eq 2").c_str()), 0);
}

// Two swaps at once are two swaps: each program's read and write of the
// table happen under one lock, so every pair leaves the table as it was.
TEST(PortSwap, ConcurrentPairsEndAsTheyBegan) {
    Machine m;
    const std::string begun = state_text("0378", "0278");
    qt::write_file(m.table, begun);
    qt::write_file(m.dir / "pc.ini", "[printers]\nlpt1 = " + m.printer1 + "\nlpt2 = " + m.printer2 +
                                         "\n[state]\ndir = " + m.state + "\n");
    qt::write_file(m.dir / "pairs.sh",
                   "P=$1; T=$2; B=$(cat \"$T\"); lost=0\n"
                   "for i in $(seq 200); do\n"
                   "  $P >/dev/null & $P >/dev/null & wait\n"
                   "  [ \"$(cat \"$T\")\" = \"$B\" ] || { lost=$((lost+1)); printf '%s\\n' \"$B\" "
                   "> \"$T\"; }\n"
                   "done\n"
                   "echo $lost\n");
    const std::string cmd = "cd " + m.dir.path + " && QUARLO_PC=pc.ini sh pairs.sh " +
                            qt::bin("portswap") + " " + m.table + " > lost.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(qt::read_file(m.dir / "lost.txt"), "0\n");
    EXPECT_EQ(m.kept(), begun);
}

// A program that finds the table locked says so after a second and gives
// up after a bounded wait with exit code 1, claiming no swap; one whose
// lock is let go meanwhile goes on.
TEST(PortSwap, LockWaitIsSaidAndBounded) {
    Machine held, freed;
    int locks[2];
    for (int i = 0; i < 2; i++) {
        const Machine& m = i == 0 ? held : freed;
        locks[i] = open((m.state + "/printers.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(locks[i], 0);
        ASSERT_EQ(flock(locks[i], LOCK_EX), 0);
    }
    qt::Run gave_up;
    std::thread first([&] { gave_up = held.run("portswap"); });
    // The second lock is let go once its program has said that it waits.
    qt::write_file(freed.dir / "pc.ini", "[state]\ndir = " + freed.state + "\n");
    const std::string cmd =
        "cd " + freed.dir.path + " && QUARLO_PC=pc.ini " + qt::bin("portswap") + " > out 2> err";
    int status = -1;
    std::thread second([&] { status = std::system(cmd.c_str()); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (qt::read_file(freed.dir / "err").find("waiting") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(locks[1]);
    second.join();
    first.join();
    close(locks[0]);

    EXPECT_EQ(gave_up.status, 1);
    EXPECT_EQ(gave_up.out, "");
    EXPECT_NE(gave_up.err.find("waiting for the printer table: another program holds " +
                               held.state + "/printers.lock"),
              std::string::npos)
        << gave_up.err;
    EXPECT_NE(gave_up.err.find("gave up waiting"), std::string::npos) << gave_up.err;
    EXPECT_FALSE(qt::file_exists(held.table));

    EXPECT_EQ(status, 0) << qt::read_file(freed.dir / "err");
    EXPECT_EQ(qt::read_file(freed.dir / "out"), MESSAGES);
    EXPECT_NE(qt::read_file(freed.dir / "err").find("waiting for the printer table"),
              std::string::npos);
    EXPECT_EQ(freed.kept(), state_text("0278", "0378"));
}

// The table's lock is let go before the printer opens: a printer command
// may use the table itself.
TEST(PortSwap, PrinterCommandRunsWithoutTheLock) {
    Machine m;
    qt::RunSpec spec;
    spec.program = "quarlbl";
    spec.args = {"QUARLO.CFG", "N"};
    spec.cwd = m.dir.path;
    spec.ini_extra = "[printers]\nlpt1 = |" + qt::bin("portswap") + " >/dev/null && cat > " +
                     m.printer1 + "\n[state]\ndir = " + m.state + "\n";
    qt::Run r = qt::run(spec);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(qt::read_file(m.printer1), "");
    EXPECT_EQ(m.kept(), state_text("0278", "0378"));
}

// Bad settings end the run before either message: no success is claimed.
TEST(PortSwap, BadSettingsSayNothingOfASwap) {
    qt::TempDir t;
    qt::write_file(t / "pc.ini", "[video]\nadapter = cga\n");
    qt::Run r = qt::run({.program = "portswap", .env = {"QUARLO_PC=" + t / "pc.ini"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("pc.ini:2: adapter must be"), std::string::npos) << r.err;
}

// A swap that cannot be kept is lost for every later program: portswap
// still prints both messages, says why and ends with exit code 1.
TEST(PortSwap, TableThatCannotBeKeptFailsTheRun) {
    struct Case {
        const char* name;
        void (*spoil)(const Machine&);
    } cases[] = {
        {"folder others can write", [](const Machine& m) { chmod(m.state.c_str(), 0777); }},
        {"a file in the folder's place",
         [](const Machine& m) {
             rmdir(m.state.c_str());
             qt::write_file(m.state, "");
         }},
        {"no lock", [](const Machine& m) { mkdir((m.state + "/printers.lock").c_str(), 0700); }},
        {"no write", [](const Machine& m) { mkdir(m.table.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        c.spoil(m);
        qt::Run r = m.run("portswap");
        EXPECT_EQ(r.out, MESSAGES);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("printer"), std::string::npos) << r.err;
    }
    // A program that only reads the table needs no keeping.
    Machine m;
    chmod(m.state.c_str(), 0777);
    EXPECT_EQ(m.run("quarlbl", {"QUARLO.CFG", "N"}).status, 0);
}

}  // namespace
