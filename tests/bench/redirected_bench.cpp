// What redirected runs of the real binary cost, each against what a user would compare it with,
// measured side by side in one run (the runs alternate, so the machine's load hits both; the
// figures are medians, since the machine is shared):
//
// - a scripted whole run (five replies from a file, output to a file) against the minimal C
//   program that writes the same files;
// - a million wrong choices, from a file and through a pipe, against cat copying the same
//   output bytes the same way;
// - a 10 MB reply line, from a file and through a pipe, against cat copying that input;
// - a first run in a directory of 10,000 other files against the minimal C program that reads
//   the directory once for each file it writes;
// - the peak memory of each run, and of the long run against a short one.
//
// Run by hand: kelvn_redirected_bench [--quick] [rounds of the whole run] [rounds of the long
// runs]. It prints figures and judges nothing; --quick only keeps it working under ctest.
//
// With --windows WINE PREFIX EXE it measures the Windows build under wine (WINE the loader,
// PREFIX a wine prefix made beforehand, EXE kelvncfg.exe) against this build instead: the
// five-reply run, which is mostly wine's own start-up, then 100,000 wrong choices from a file to
// a file and through a pipe, and the 10 MB reply line from a file, each also with that start-up
// taken off. Wine runs its programs on a server of its own, so these figures tell the Windows
// build's own work only roughly; real consoles and real pipes are Windows' own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string replies = "North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n";
const std::string last_replies = "1\r\nD:\\BBS\\\r\n";

struct Outcome {
  double seconds = 0;
  long peak_kb = 0;  // the child's maximum resident set size
};

// Runs `argv` in `dir` with standard input from `in` and standard output to a new `out`.
//
// The child resets its peak resident size before the exec: a process's peak counts the memory
// it had before it became the measured program, and that would be this benchmark's.
Outcome run(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& in,
            const fs::path& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int refs = ::open("/proc/self/clear_refs", O_WRONLY);
    if (refs >= 0 && ::write(refs, "5", 1) == 1) ::close(refs);
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    ::close(i);
    ::close(o);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Side {
  explicit Side(const char* n) : name(n) {}
  const char* name;
  std::vector<double> seconds;
  long peak_kb = 0;
  void add(const Outcome& o) {
    seconds.push_back(o.seconds);
    peak_kb = std::max(peak_kb, o.peak_kb);
  }
};

void print_pair(const char* title, const Side& ours, const Side& theirs, double scale,
                const char* unit) {
  const double a = median(ours.seconds), b = median(theirs.seconds);
  std::printf("%s (median of %zu rounds each)\n", title, ours.seconds.size());
  std::printf("  %-22s %10.3f %s   peak %6ld KB\n", ours.name, a * scale, unit, ours.peak_kb);
  std::printf("  %-22s %10.3f %s   peak %6ld KB\n", theirs.name, b * scale, unit, theirs.peak_kb);
  std::printf("  ratio                  %10.2f\n\n", a / b);
}

}  // namespace

// `command` with its standard input fed from `from` through a pipe, as a shell runs
// `cat from | command`.
std::vector<std::string> piped(const fs::path& from, std::vector<std::string> command) {
  std::vector<std::string> argv = {"sh", "-c", "f=$1; shift; cat \"$f\" | \"$@\"", "sh",
                                   from.string()};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// The Windows build under wine beside this build, from the same input files.
struct WindowsRows {
  std::vector<std::string> wine_exe;
  fs::path run_dir, five, many, line, out;
  int short_rounds, long_rounds;
  long wrong_choices;
};

void print_windows_pair(const char* title, const Side& wine, const Side& linux_side,
                        double start_up) {
  const double a = median(wine.seconds), b = median(linux_side.seconds);
  std::printf("%s (median of %zu rounds each)\n", title, wine.seconds.size());
  std::printf("  %-22s %10.3f ms   peak %6ld KB\n", wine.name, a * 1e3, wine.peak_kb);
  std::printf("  %-22s %10.3f ms   peak %6ld KB\n", linux_side.name, b * 1e3, linux_side.peak_kb);
  std::printf("  ratio                  %10.2f\n", a / b);
  // What is left once wine's start-up, the five-reply run's time, is taken off.
  std::printf("  less wine's start-up   %10.3f ms   ratio %.2f\n\n", (a - start_up) * 1e3,
              (a - start_up) / b);
}

void windows_rows(const WindowsRows& w) {
  const auto fresh = [&] {
    for (const char* f : {"KELVN.CFG", "KELVN.BAT"}) fs::remove(w.run_dir / f);
    fs::remove(w.out);
  };
  const auto timed = [&](Side& side, const std::vector<std::string>& argv, const fs::path& in) {
    fresh();
    side.add(run(argv, w.run_dir, in, w.out));
  };
  const std::vector<std::string> linux_exe = {KELVN_BINARY};
  // Wine starts its server on the first run: that one is not timed.
  fresh();
  run(w.wine_exe, w.run_dir, w.five, w.out);
  Side wine_five{"wine kelvncfg.exe"}, linux_five{"kelvncfg"};
  for (int i = 0; i < w.short_rounds; ++i) {
    timed(wine_five, w.wine_exe, w.five);
    timed(linux_five, linux_exe, w.five);
  }
  const double start_up = median(wine_five.seconds);
  Side wine_many{"wine kelvncfg.exe"}, linux_many{"kelvncfg"};
  Side wine_piped{"cat | wine kelvncfg.exe"}, linux_piped{"cat | kelvncfg"};
  Side wine_line{"wine kelvncfg.exe"}, linux_line{"kelvncfg"};
  for (int i = 0; i < w.long_rounds; ++i) {
    timed(wine_many, w.wine_exe, w.many);
    timed(linux_many, linux_exe, w.many);
    timed(wine_piped, piped(w.many, w.wine_exe), "/dev/null");
    timed(linux_piped, piped(w.many, linux_exe), "/dev/null");
    timed(wine_line, w.wine_exe, w.line);
    timed(linux_line, linux_exe, w.line);
  }
  print_pair("Windows: five replies from a file, output to a file (wine's start-up)", wine_five,
             linux_five, 1e3, "ms");
  char title[160];
  std::snprintf(title, sizeof title, "Windows: %ld wrong choices from a file to a file",
                w.wrong_choices);
  print_windows_pair(title, wine_many, linux_many, start_up);
  print_windows_pair("Windows: the same through a POSIX pipe (wine reads it a byte at a time)",
                     wine_piped, linux_piped, start_up);
  print_windows_pair("Windows: a 10 MB reply line from a file", wine_line, linux_line, start_up);
}

int windows_main(bool quick, const char* wine, const char* prefix, const char* exe) {
  // Wine's own messages and add-on downloads stay out of the figures, as in the Windows tests.
  ::setenv("WINEPREFIX", prefix, 1);
  ::setenv("WINEDEBUG", "-all", 1);
  ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  ::unsetenv("DISPLAY");
  char dir_template[] = "/tmp/kelvn-bench-XXXXXX";
  if (!::mkdtemp(dir_template)) return 1;
  const fs::path work = dir_template;
  WindowsRows w{{wine, fs::absolute(exe).string()},
                work / "run",
                work / "five.txt",
                work / "many.txt",
                work / "line.txt",
                work / "out.txt",
                quick ? 2 : 15,
                quick ? 1 : 7,
                quick ? 1000 : 100000};
  fs::create_directory(w.run_dir);
  write_file(w.five, replies + last_replies);
  {
    std::ofstream f(w.many, std::ios::binary);
    f << replies;
    for (long i = 0; i < w.wrong_choices; ++i) f << "3\r\n";
    f << last_replies;
  }
  write_file(w.line, std::string(quick ? 100000 : 10000000, 'A') + "\r\n" +
                         replies.substr(replies.find('\n') + 1) + last_replies);
  windows_rows(w);
  fs::remove_all(work);
  return 0;
}

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int after_quick = quick ? 2 : 1;
  if (argc == after_quick + 4 && std::strcmp(argv[after_quick], "--windows") == 0)
    return windows_main(quick, argv[after_quick + 1], argv[after_quick + 2], argv[after_quick + 3]);
  const int first = quick ? 2 : 1;
  const int short_rounds = argc > first ? std::atoi(argv[first]) : (quick ? 3 : 400);
  const int long_rounds = argc > first + 1 ? std::atoi(argv[first + 1]) : (quick ? 1 : 7);
  const long wrong_choices = quick ? 1000 : 1000000;

  char dir_template[] = "/tmp/kelvn-bench-XXXXXX";
  if (!::mkdtemp(dir_template)) return 1;
  const fs::path work = dir_template;
  const fs::path run_dir = work / "run";
  fs::create_directory(run_dir);
  const fs::path five = work / "five.txt", many = work / "many.txt";
  write_file(five, replies + last_replies);
  {
    // Written as a stream: this process stays small, as the children start from it.
    std::ofstream f(many, std::ios::binary);
    f << replies;
    for (long i = 0; i < wrong_choices; ++i) f << "3\r\n";
    f << last_replies;
  }
  const fs::path out = work / "out.txt", copy = work / "copy.txt";
  const auto fresh = [&] {
    for (const char* f : {"KELVN.CFG", "KELVN.BAT"}) fs::remove(run_dir / f);
    fs::remove(out);
    fs::remove(copy);
  };

  Side whole{"kelvncfg"}, writer{"minimal C writer"};
  for (int i = 0; i < short_rounds; ++i) {
    fresh();
    whole.add(run({KELVN_BINARY}, run_dir, five, out));
    fresh();
    writer.add(run({KELVN_WRITER}, run_dir, five, out));
  }

  const fs::path reference = work / "reference.txt";
  fresh();
  run({KELVN_BINARY}, run_dir, many, reference);
  const auto output_bytes = fs::file_size(reference);
  Side choices{"kelvncfg"}, cat{"cat, same bytes"};
  Side piped_choices{"cat | kelvncfg"}, piped_cat{"cat | cat, same bytes"};
  for (int i = 0; i < long_rounds; ++i) {
    fresh();
    choices.add(run({KELVN_BINARY}, run_dir, many, out));
    fresh();
    cat.add(run({"cat", reference.string()}, run_dir, five, copy));
    fresh();
    piped_choices.add(run(piped(many, {KELVN_BINARY}), run_dir, "/dev/null", out));
    fresh();
    piped_cat.add(run(piped(reference, {"cat"}), run_dir, "/dev/null", copy));
  }

  // One reply line of 10 MB: the editor keeps 255 characters and rings for the rest.
  const fs::path line = work / "line.txt";
  write_file(line, std::string(quick ? 100000 : 10000000, 'A') + "\r\n" +
                       replies.substr(replies.find('\n') + 1) + last_replies);
  Side long_line{"kelvncfg"}, line_cat{"cat of the input"};
  Side piped_line{"cat | kelvncfg"}, piped_line_cat{"cat | cat of the input"};
  for (int i = 0; i < long_rounds; ++i) {
    fresh();
    long_line.add(run({KELVN_BINARY}, run_dir, line, out));
    fresh();
    line_cat.add(run({"cat", line.string()}, run_dir, five, copy));
    fresh();
    piped_line.add(run(piped(line, {KELVN_BINARY}), run_dir, "/dev/null", out));
    fresh();
    piped_line_cat.add(run(piped(line, {"cat"}), run_dir, "/dev/null", copy));
  }

  // A first run where the directory holds 10,000 other files.
  const fs::path crowded = work / "crowded";
  fs::create_directory(crowded);
  for (int i = 0; i < (quick ? 100 : 10000); ++i)
    std::ofstream(crowded / ("DOOR" + std::to_string(i) + ".DAT"));
  Side crowded_run{"kelvncfg"}, crowded_writer{"minimal C writer"};
  // A door directory is not changed in the moment before a run: the removals are left a
  // little longer than a step of the file system's clock, the age at which the program may
  // keep what it read of a directory (a scan of one changed just before may be stale).
  const auto remove_and_age = [&] {
    for (const char* f : {"KELVN.CFG", "KELVN.BAT"}) fs::remove(crowded / f);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  };
  for (int i = 0; i < short_rounds; ++i) {
    remove_and_age();
    crowded_run.add(run({KELVN_BINARY}, crowded, five, out));
    remove_and_age();
    crowded_writer.add(run({KELVN_WRITER, "--scan"}, crowded, five, out));
  }
  fs::remove_all(work);

  print_pair("Scripted whole run: five replies from a file, output to a file", whole, writer, 1e3,
             "ms");
  char title[160];
  std::snprintf(title, sizeof title, "%ld wrong choices: %.1f MB of output to a file",
                wrong_choices, static_cast<double>(output_bytes) / 1e6);
  print_pair(title, choices, cat, 1e3, "ms");
  std::snprintf(title, sizeof title, "The same, the replies through a pipe");
  print_pair(title, piped_choices, piped_cat, 1e3, "ms");
  print_pair("A 10 MB reply line from a file", long_line, line_cat, 1e3, "ms");
  print_pair("A 10 MB reply line through a pipe", piped_line, piped_line_cat, 1e3, "ms");
  print_pair("First run in a directory of 10,000 other files", crowded_run, crowded_writer, 1e3,
             "ms");
  std::printf("Peak memory of the long run against a short run: %ld KB / %ld KB = %.2f\n",
              choices.peak_kb, whole.peak_kb,
              static_cast<double>(choices.peak_kb) / static_cast<double>(whole.peak_kb));
  return 0;
}
