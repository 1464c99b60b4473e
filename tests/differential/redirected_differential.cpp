// The differential test of redirected runs: a table of edge cases and seeded mixes, each run by
// the real program on the host and by the simulated PC with the DOS build's paths, which must
// leave the same screen text, files, exit code and unread input (differential.h).
//
// Usage: kelvn_redirected_differential BINARY [INPUT_FILE...]: with files, runs just those inputs
// (a fuzz target's finding, say), otherwise the table.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "differential.h"

namespace {

struct Case {
  std::string name;
  std::string input;
};

// The replies of a case, each ended as a file of answers ends its lines.
std::string lines(const std::vector<std::string>& replies) {
  std::string out;
  for (const std::string& r : replies) out += r + "\r\n";
  return out;
}

// What follows the replies of a case and must be left unread.
const std::string after = "REST\n";
const std::vector<std::string> base = {"My BBS", "Joe Sysop", "C:\\DOORS\\KV"};

std::string byte_text(int b) { return std::string(1, static_cast<char>(b)); }

// A choice reply, then the second choice (should the reply have been a wrong one) and the path.
Case choice(const std::string& name, const std::string& reply) {
  std::vector<std::string> replies = base;
  replies.insert(replies.end(), {reply, "2", "C:\\BBS"});
  return {"choice " + name, lines(replies) + after};
}

// Digits beside every byte, and the digits alone the short path reads, at and past its limits.
void add_number_cases(std::vector<Case>& cases) {
  for (int b = 0; b < 256; ++b) {
    const std::string c = byte_text(b);
    const std::string n = std::to_string(b);
    cases.push_back(choice("1 then " + n, "1" + c));
    cases.push_back(choice(n + " then 2", c + "2"));
    cases.push_back(choice("1, " + n + ", 2", "1" + c + "2"));
    cases.push_back(choice("8 digits and " + n, "12345678" + c));
  }
  for (const char* reply :
       {":",        "/",         "0:",        ":0",       "9:",       "/9",       "0/",
        "1:2",      "1/2",       "2:",        "/1",       "1",        "2",        "01",
        "002",      "3",         "0",         "12345678", "99999999", "16777215", "16777216",
        "16777217", "123456789", "000000001", "00000002", "1234567:", "/1234567", "9999999/",
        "1E0",      "2!",        "+1",        "-2",       " 1 "})
    cases.push_back(choice(std::string("'") + reply + "'", reply));
}

// Every byte at the start, the middle and the end of texts around the lengths the word and block
// copies change at: in the text replies that the files take, and in wrong choices, which the
// program echoes and asks again for, so that one run holds them all.
void add_text_cases(std::vector<Case>& cases) {
  const int lengths[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
  for (int b = 0; b < 256; ++b) {
    const auto text = [&](int length, int place) {
      std::string t(static_cast<std::size_t>(length), static_cast<char>('a' + b % 26));
      t[static_cast<std::size_t>(place)] = static_cast<char>(b);
      return t;
    };
    for (const int first : {0, 6}) {
      // Two runs a byte: the files' texts at the short lengths in one, the long in the other.
      std::vector<std::string> replies;
      for (int k = 0; k < 3; ++k) {
        const int length = lengths[first + k * 2];
        replies.push_back(text(length, k == 0 ? 0 : (k == 1 ? length / 2 : length - 1)));
      }
      for (const int length : lengths)
        for (const int place : {0, length / 2, length - 1}) replies.push_back(text(length, place));
      replies.insert(replies.end(), {"1", text(lengths[first + 5], lengths[first + 5] / 3)});
      cases.push_back(
          {"byte " + std::to_string(b) + (first == 0 ? " in short" : " in long") + " texts",
           lines(replies) + after});
    }
  }
}

// Replies at the editor's limit of 255 characters, one under and one over.
void add_long_reply_cases(std::vector<Case>& cases) {
  for (const int length : {254, 255, 256}) {
    const std::string n = std::to_string(length);
    const std::string text(static_cast<std::size_t>(length), 'x');
    std::string tabbed = text;
    tabbed[static_cast<std::size_t>(length) / 2] = '\t';
    const std::string padded_choice = "1" + std::string(static_cast<std::size_t>(length - 1), ' ');
    cases.push_back({"text of " + n, lines({text, text, text, "1", text}) + after});
    cases.push_back(
        {"text of " + n + " with a tab", lines({tabbed, "b", "c", "2", tabbed}) + after});
    cases.push_back({"choice of " + n, lines({"a", "b", "c", padded_choice, "2", "d"}) + after});
  }
}

// Seeded mixes of line ends and NULs in the replies, and of any bytes at all.
void add_mixed_cases(std::vector<Case>& cases) {
  std::mt19937 random(31);
  const std::string pieces[] = {"\r", "\n", std::string(1, '\0'), "a", "1", "2", " ", "\t", "::"};
  for (int i = 0; i < 300; ++i) {
    std::string input;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) input += pieces[random() % std::size(pieces)];
    cases.push_back({"mix of line ends " + std::to_string(i),
                     input + lines({"x", "y", "z", "1", "w"}) + after});
  }
  for (int i = 0; i < 200; ++i) {
    std::string input;
    const int count = 1 + static_cast<int>(random() % 300);
    for (int k = 0; k < count; ++k) {
      // A line end often enough that most runs get past the first questions.
      const unsigned roll = random() % 8;
      input += roll == 0 ? '\r' : static_cast<char>(roll == 1 ? '1' : random() % 256);
    }
    cases.push_back({"bytes " + std::to_string(i), input + after});
  }
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BINARY [INPUT_FILE...]\n", argv[0]);
    return 2;
  }
  std::vector<Case> cases;
  for (int i = 2; i < argc; ++i) cases.push_back({argv[i], read_file(argv[i])});
  if (cases.empty()) {
    add_number_cases(cases);
    add_text_cases(cases);
    add_long_reply_cases(cases);
    add_mixed_cases(cases);
  }
  // The program runs in a directory of its own, so its path must not be relative.
  char* binary = ::realpath(argv[1], nullptr);
  if (binary == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  const std::string directory = differential::make_run_directory();
  int failed = 0;
  int hung = 0;
  std::size_t run = 0;
  for (const Case& c : cases) {
    ++run;
    const differential::Outcome host = differential::run_host(binary, directory, c.input);
    // A program that hangs would take seconds a case: a few tell enough.
    if (host.exit_code == differential::timed_out && ++hung == 3) {
      std::printf("FAIL %s: the program did not end; the rest of the cases are not run\n",
                  c.name.c_str());
      ++failed;
      break;
    }
    const differential::Outcome sim = differential::run_sim(c.input);
    const std::string d = differential::differences(host, sim);
    if (d.empty()) continue;
    // The first few failures in full; the count tells the rest.
    if (++failed <= 10) std::printf("FAIL %s\n%s", c.name.c_str(), d.c_str());
  }
  std::printf("%zu of %zu cases run, %d differ\n", run, cases.size(), failed);
  std::free(binary);
  std::string cleanup = "rm -rf '" + directory + "'";
  if (std::system(cleanup.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", directory.c_str());
  return failed == 0 ? 0 : 1;
}
