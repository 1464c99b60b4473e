// What redirected runs of the real binary cost, each against what a user would compare it with,
// measured side by side in one run (the runs alternate, so the machine's load hits both):
//
// - a scripted whole run (five replies from a file, output to a file) against the minimal C
//   program that writes the same files;
// - a million wrong choices against cat copying the same output bytes from file to file;
// - the peak memory of each run, and of the long run against a short one.
//
// Run by hand: kelvn_redirected_bench [--quick] [rounds of the whole run] [rounds of the long
// run]. It prints figures and judges nothing; --quick only keeps it working under ctest.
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

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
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

  Side choices{"kelvncfg"}, cat{"cat, same bytes"};
  const fs::path reference = work / "reference.txt";
  fresh();
  run({KELVN_BINARY}, run_dir, many, reference);
  const auto output_bytes = fs::file_size(reference);
  for (int i = 0; i < long_rounds; ++i) {
    fresh();
    choices.add(run({KELVN_BINARY}, run_dir, many, out));
    fresh();
    cat.add(run({"cat", reference.string()}, run_dir, five, copy));
  }
  fs::remove_all(work);

  print_pair("Scripted whole run: five replies from a file, output to a file", whole, writer,
             1e3, "ms");
  char title[160];
  std::snprintf(title, sizeof title, "%ld wrong choices: %.1f MB of output to a file",
                wrong_choices, static_cast<double>(output_bytes) / 1e6);
  print_pair(title, choices, cat, 1e3, "ms");
  std::printf("Peak memory of the long run against a short run: %ld KB / %ld KB = %.2f\n",
              choices.peak_kb, whole.peak_kb,
              static_cast<double>(choices.peak_kb) / static_cast<double>(whole.peak_kb));
  return 0;
}
