// A Windows pipe in front of a program, as cmd.exe makes one for `type answers.txt | program`,
// for the tests under wine (whose own pipes, unlike the POSIX pipes it is started with, can be
// peeked at): the test sees what a Windows pipe leaves for the next reader.
//
//   pipe_feeder.exe INPUT LEFT PROGRAM
//
// Feeds INPUT into a new pipe that is PROGRAM's standard input (its standard output is this
// one's), waits for PROGRAM to end, then reads what it left in the pipe into the file LEFT. Exits
// with PROGRAM's exit code, or 100 when something of its own fails.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

struct Feed {
  HANDLE pipe;
  std::vector<char> bytes;
};

DWORD WINAPI write_all(void* argument) {
  Feed* feed = static_cast<Feed*>(argument);
  std::size_t done = 0;
  while (done < feed->bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(feed->pipe, feed->bytes.data() + done,
                     static_cast<DWORD>(feed->bytes.size() - done), &n, nullptr))
      break;
    done += n;
  }
  ::CloseHandle(feed->pipe);  // the readers see the end of the input
  return 0;
}

std::vector<char> read_file(const char* path) {
  std::vector<char> bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
      bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 100;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  Feed feed{nullptr, read_file(argv[1])};
  if (!::CreatePipe(&read_end, &feed.pipe, &inherit, 0)) return 100;
  // Only the reading end goes to the program, or its input would never end.
  ::SetHandleInformation(feed.pipe, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = read_end;
  start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, argv[3], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process))
    return 100;
  HANDLE writer = ::CreateThread(nullptr, 0, write_all, &feed, 0, nullptr);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 100;
  ::GetExitCodeProcess(process.hProcess, &code);
  // The rest of the pipe, as the next command of a script would read it.
  FILE* left = std::fopen(argv[2], "wb");
  if (left == nullptr) return 100;
  char block[65536];
  DWORD n = 0;
  while (::ReadFile(read_end, block, sizeof block, &n, nullptr) && n > 0)
    std::fwrite(block, 1, n, left);
  std::fclose(left);
  ::WaitForSingleObject(writer, INFINITE);
  return static_cast<int>(code);
}
