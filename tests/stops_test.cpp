// What ends a run other than Esc or one Ctrl-C, tried on the built executables: an output file
// that is a FIFO or a socket, a hang-up, a quit signal, stop signals in a row, a closed
// standard output, a terminal that goes away. Every one ends the program soon, with its test
// files deleted and its entry closed as a stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"
#include "tests/program_table.h"

namespace {

enum Special { fifo, socket_file };

// A FIFO nobody reads, or a bound Unix socket (its descriptor kept by the test).
int plant(Special kind, const std::string& path) {
  if (kind == fifo) return mkfifo(path.c_str(), 0644) == 0 ? 0 : -1;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// The log, the JSON file and the save name of every program planted as a FIFO with no reader
// and as a socket: refused at once with status 1, nothing else written.
TEST(Stops, AnOutputFileThatIsAFifoOrASocketIsRefusedAtOnce) {
  for (Special kind : {fifo, socket_file}) {
    for (const Program& p : programs) {
      for (bool json : {false, true}) {
        FreshFolder folder(std::string("special_") + p.name);
        const std::string planted = json ? "out.json" : p.log;
        const int fd = plant(kind, planted);
        ASSERT_GE(fd, 0) << planted;
        ProgramLaunch launch;
        launch.program = p.exe;
        launch.args = p.short_run;
        if (json) launch.args.push_back("--json=" + planted);
        launch.timeout = 20;
        const Timed t = timed_run(launch);
        const std::string what = std::string(p.name) + (json ? " json " : " log ") +
                                 (kind == fifo ? "fifo" : "socket") + "\n" + t.run.err;
        EXPECT_EQ(t.run.status, 1) << what;
        // mediarun opens its log when its run has ended, so its short run comes first: its
        // small files take what the disk gives them (4.2 s once after the suite's disk tests),
        // and only a wait for a reader, which never comes, is the fault looked for here.
        const bool after_run = !json && std::string(p.name) == "mediarun";
        EXPECT_LT(t.seconds, (after_run ? 15.0 : 1.0) * time_scale) << what;
        EXPECT_FALSE(t.run.err.empty()) << what;
        EXPECT_EQ(t.run.out.find("Results appended"), std::string::npos) << what;
        EXPECT_EQ(names_left(), std::vector<std::string>{planted}) << what;
        if (fd > 0) close(fd);
      }
    }
  }
}

TEST(Stops, ASaveNameThatIsAFifoOrASocketIsRefusedAtOnce) {
  FreshFolder folder("special_save");
  ProgramLaunch made;  // an FFT log to draw
  made.program = SPECTRA_EXE;
  made.args = {"--run", "--to=4", "--passes=1", "--log=fft.txt"};
  ASSERT_EQ(run_program(made).status, 0);
  const std::string graphs[][2] = {
      {SPINPLOT_EXE, std::string(SPINPLOT_FIXTURES) + "/five_files_entry.txt"},
      {SPECTRA_EXE, folder.path + "/fft.txt"},
      {SPECTRA_SSE_EXE, folder.path + "/fft.txt"}};
  for (Special kind : {fifo, socket_file}) {
    for (const auto& g : graphs) {
      const int fd = plant(kind, "graph.bmp");
      ASSERT_GE(fd, 0);
      ProgramLaunch launch;
      launch.program = g[0];
      launch.args = {"--graph=" + g[1], "--save=graph.bmp"};
      launch.timeout = 20;
      const Timed t = timed_run(launch);
      const std::string what = g[0] + (kind == fifo ? " fifo\n" : " socket\n") + t.run.err;
      EXPECT_EQ(t.run.status, 1) << what;
      EXPECT_LT(t.seconds, 1.0 * time_scale) << what;
      EXPECT_EQ(names_left(), (std::vector<std::string>{"fft.txt", "graph.bmp"})) << what;
      if (fd > 0) close(fd);
      unlink("graph.bmp");
    }
  }
}

// A FIFO that has a reader takes the records as a stream; the character devices stay allowed.
TEST(Stops, AFifoWithAReaderIsWrittenAsAStreamAndDevicesStayAllowed) {
  for (const char* name : {"lanex", "spectra", "mediarun"}) {
    const Program& p = program(name);
    FreshFolder folder(std::string("stream_") + p.name);
    ASSERT_EQ(mkfifo("records", 0644), 0);
    std::string received;
    std::thread reader([&] { received = file_text("records"); });  // until the last writer goes
    ProgramLaunch launch;
    launch.program = p.exe;
    launch.args = p.short_run;
    launch.args.push_back("--json=records");
    launch.timeout = 60;
    ProgramRun r = run_program(launch);
    if (r.status != 0) {
      // The reader must not wait for ever on a program that never opened the FIFO.
      const int unblock = open("records", O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) close(unblock);
    }
    reader.join();
    EXPECT_EQ(r.status, 0) << p.name << "\n" << r.err;
    EXPECT_NE(received.find(std::string("\"program\":\"") + p.name + "\""), std::string::npos)
        << p.name << ": " << received;
  }
  if (access("/dev/full", W_OK) != 0 || access("/dev/null", W_OK) != 0)
    GTEST_SKIP() << "no /dev/null or /dev/full";
  FreshFolder folder("devices");
  ProgramLaunch launch;
  launch.program = LANEX_EXE;
  launch.args = {"Auto", "KB", "8", "--json=/dev/null"};
  ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  launch.args.back() = "--json=/dev/full";
  r = run_program(launch);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot write results file"), std::string::npos) << r.err;
}

struct StopCase {
  const char* label;
  int stop_signal;
  int repeats;
  bool output_closed;
};

const StopCase stop_cases[] = {
    {"SIGHUP", SIGHUP, 1, false},
    {"SIGQUIT", SIGQUIT, 1, false},
    {"three SIGINTs 50 ms apart", SIGINT, 3, false},
    {"five SIGTERMs 20 ms apart", SIGTERM, 5, false},
    {"SIGTERM, standard output closed", SIGTERM, 1, true},
};

struct RunCase {
  const char* program;
  std::vector<std::string> args;
  const char* watch_file;    // the run is writing its test files (or timing) once this file
  const char* watch_text;    // holds this text
  double delay;
  const char* stop_text;     // what the program says of a stop (the log, or else its output)
};

// During a run that writes test files (or holds a timed test), each stop ends the program with
// its test files deleted and its entry closed as a stop, within a second.
TEST(Stops, HangUpQuitRepeatedSignalsAndAClosedOutputEndARunCleanly) {
  const RunCase runs[] = {
      {"spinplot", {"A"}, "Test001.tst", "", 0.2, "Esc Pressed"},
      {"mediarun", {"--path=.", "--mb=256"}, "ZTest100.zzz", "", 0.02,
       "Test terminated and results not saved"},
      {"flopgrind", {"SSE", "CPU", "Mins", "60", "Auto"}, "SoakLog.txt", "Start at", 0.5,
       "Escape Pressed"},
      // Passes of a second or more after the second: a stop inside a refill, a read or the
      // compare ends it, and a refill it cut is not compared with the new set.
      {"flopgrind", {"SSE2", "RAM", "KB", "262144", "Mins", "60", "Auto"}, "SoakLog.txt",
       "Pass 2 read only", 0.45, "Escape Pressed"},
  };
  for (const RunCase& c : runs) {
    const Program& p = program(c.program);
    for (const StopCase& s : stop_cases) {
      FreshFolder folder(std::string("stop_") + p.name);
      ProgramLaunch launch;
      launch.program = p.exe;
      launch.args = c.args;
      launch.watch_file = c.watch_file;
      launch.watch_text = c.watch_text;
      launch.stop_delay = c.delay;
      launch.stop_signal = s.stop_signal;
      launch.stop_repeats = s.repeats;
      launch.stop_spacing = s.repeats == 3 ? 0.05 : 0.02;
      launch.output_closed = s.output_closed;
      launch.timeout = 60;
      ProgramRun r = run_program(launch);
      const std::string what = std::string(p.name) + ", " + s.label + "\n" + r.err;
      EXPECT_LT(last_stop_seconds(), 1.0 * time_scale) << what;
      // A stop ends as Esc does; a closed output is a write the program could not make (the
      // line naming its log, or the summary's STOPPED line).
      const bool write_failed = s.output_closed;
      EXPECT_EQ(r.status, write_failed ? 1 : 0) << what;
      if (write_failed) {
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << what;
      }
      const std::string log = file_text(p.log);
      const std::string said = log.empty() ? r.out + r.err : log;
      EXPECT_NE(said.find(c.stop_text), std::string::npos) << what << said;
      if (std::string(c.program) == "flopgrind") {
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << what << log;
      }
      std::vector<std::string> kept;
      if (!log.empty()) kept.push_back(p.log);
      EXPECT_EQ(names_left(), kept) << what;
    }
  }
}

// The terminal a run was started from goes away (its window closed, the ssh connection
// dropped): the hang-up stops the run as Esc does, the test files deleted, the entry closed.
TEST(Stops, ATerminalThatClosesStopsTheRunCleanly) {
  struct TerminalCase {
    const char* program;
    std::vector<std::string> args;
    const char* watch_file;  // the run is in its test once this file holds the text
    const char* watch_text;
    const char* stop_text;   // what the log says of a stop (mediarun logs none)
  };
  const TerminalCase cases[] = {
      {"spinplot", {"A"}, "Test001.tst", "", "Esc Pressed"},
      {"mediarun", {"--path=.", "--mb=256"}, "ZTest100.zzz", "", ""},
      {"flopgrind", {"SSE", "CPU", "Mins", "60", "Auto"}, "SoakLog.txt", "Start at", "Escape Pressed"},
  };
  for (const TerminalCase& c : cases) {
    const Program& p = program(c.program);
    FreshFolder folder(std::string("hangup_") + p.name);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      unsetenv("SUITE_TEST");
      std::vector<char*> argv{const_cast<char*>(p.exe)};
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(p.exe, argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The terminal is read as the program writes to it, so it never waits on a full one; on
    // this thread, as a read blocked elsewhere would keep the terminal open past its close.
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    auto drain = [terminal] {
      char bytes[4096];
      while (read(terminal, bytes, sizeof bytes) > 0) {
      }
    };
    for (int i = 0; i < 6000 && !wait_for_file(c.watch_file, c.watch_text, 0.01); ++i) drain();
    for (int i = 0; i < 20; ++i) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto closed = std::chrono::steady_clock::now();
    close(terminal);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    if (seconds >= 3) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_LT(seconds, 1.0 * time_scale) << p.name;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.name << " status " << status;
    const std::string log = file_text(p.log);
    if (c.stop_text[0]) {
      EXPECT_NE(log.find(c.stop_text), std::string::npos) << p.name << log;
    }
    std::vector<std::string> kept;
    if (!log.empty()) kept.push_back(p.log);
    EXPECT_EQ(names_left(), kept) << p.name;
  }
}

}  // namespace
