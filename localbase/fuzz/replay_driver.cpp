// Runs LLVMFuzzerTestOneInput where libFuzzer is not at hand (a gcc build): every corpus file
// once, then inputs mutated from the corpus and from grammar tokens until the time or run
// budget is spent. Blind rather than coverage-guided, but it runs on every build.
//   localbase_fuzz [-max_total_time=S] [-runs=N] [-seed=N] [corpus dir or file...]
// The flags read as libFuzzer's, so one command line serves both builds. An input that
// aborts is written to ./crash-input before the process dies, so it can be replayed.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const std::string* g_current = nullptr;

extern "C" void saveCurrentInput(int sig) {
  if (g_current) {
    int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ssize_t ignored = ::write(fd, g_current->data(), g_current->size());
      (void)ignored;
      ::close(fd);
    }
    const char msg[] = "localbase_fuzz: input written to ./crash-input\n";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    (void)ignored;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Pieces of the select, filter, order and logic grammars, so that blind mutation still
// reaches past the first token.
const char* const kTokens[] = {
    "(", ")", ",", ".", ":", "::", "->", "->>", "!", "!inner", "!left", "...", "*", "\"", "\\", "%", "\n", "count()",
    "sum(id)", "avg(", "authors", "books", "tags", "book_tags", "id", "title", "meta", "doc", "author_id", "editor_id",
    "books_author_id_fkey", "eq.", "neq.", "gt.", "lt.", "in.(", "is.null", "not.", "like.", "ilike.*", "cs.{", "cd.{",
    "ov.[", "sl.", "sr.", "nxl.", "nxr.", "adj.", "fts.", "plfts(english).", "match.", "(any).{", "(all).{", "or=(",
    "and=(", "not.or=(", "order=", ".desc", ".asc", ".nullsfirst", ".nullslast", "limit=", "offset=", "select=", "=",
    "{", "}", "[", "]", "\xc3\xa9", "\xff",
    // Headers and verbs.
    "\n@range: ", "\n@range: items=", "0-", "-9223372036854775807", "9223372036854775808", "\n@prefer: ", "count=exact",
    "count=planned", "return=representation", "max-affected=", "handling=strict", "resolution=merge-duplicates",
    "missing=default", "tx=rollback", "\n@accept: ", "application/vnd.pgrst.object+json",
    "application/vnd.pgrst.plan+json; options=analyze|verbose", "text/csv", "application/geo+json",
    "\n@content-profile: ", "\n@accept-profile: ", "other", "\n@method: ", "PATCH", "DELETE", "POST", "HEAD",
    "\n@body: ", "{\"title\":\"x\"}", "[{\"id\":1}]", "columns=", "on_conflict="};

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : m_rng(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }

  std::string mutate(std::string s, const std::vector<std::string>& pool) {
    const std::size_t steps = 1 + below(4);
    for (std::size_t k = 0; k < steps; ++k) {
      switch (below(7)) {
        case 0:  // flip a byte
          if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
          break;
        case 1:  // insert a byte
          s.insert(s.begin() + static_cast<long>(below(s.size() + 1)), static_cast<char>(below(256)));
          break;
        case 2: {  // erase a range
          if (s.empty()) break;
          std::size_t at = below(s.size());
          s.erase(at, 1 + below(std::min<std::size_t>(16, s.size() - at)));
          break;
        }
        case 3: {  // repeat a range (deep nesting, long lists)
          if (s.empty()) break;
          std::size_t at = below(s.size());
          std::string piece = s.substr(at, 1 + below(32));
          std::size_t times = 1 + below(64);
          std::string rep;
          for (std::size_t i = 0; i < times; ++i) rep += piece;
          s.insert(at, rep);
          break;
        }
        case 4:
        case 5: {  // insert a grammar token
          const char* t = kTokens[below(std::size(kTokens))];
          s.insert(below(s.size() + 1), t);
          break;
        }
        default: {  // splice with another input
          if (pool.empty()) break;
          const std::string& o = pool[below(pool.size())];
          s = s.substr(0, below(s.size() + 1)) + o.substr(below(o.size() + 1));
          break;
        }
      }
    }
    if (s.size() > 4096) s.resize(4096);
    return s;
  }

 private:
  std::mt19937_64 m_rng;
};

void run(const std::string& input) {
  g_current = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  g_current = nullptr;
}

bool flag(const char* arg, const char* name, long long& out) {
  std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  out = std::atoll(arg + n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long long maxTime = 10, runs = -1, seed = -1;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (flag(a, "-max_total_time=", maxTime) || flag(a, "-runs=", runs) || flag(a, "-seed=", seed)) continue;
    if (a[0] == '-') continue;  // other libFuzzer flags mean nothing here
    std::filesystem::path p(a);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seed < 0) seed = static_cast<long long>(std::random_device{}());
  for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, saveCurrentInput);
  std::printf("localbase_fuzz: seed %lld, %zu corpus inputs\n", seed, corpus.size());

  for (const auto& c : corpus) run(c);
  run({});

  Mutator m(static_cast<std::uint64_t>(seed));
  std::vector<std::string> pool = corpus;
  if (pool.empty()) pool.emplace_back("*");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxTime);
  long long done = 0;
  while (runs < 0 ? std::chrono::steady_clock::now() < end : done < runs) {
    std::string input = m.mutate(pool[m.below(pool.size())], pool);
    run(input);
    ++done;
    // Keep some mutants as parents: a walk away from the seeds reaches what one step cannot.
    if (m.below(64) == 0) {
      if (pool.size() < 256) pool.push_back(std::move(input));
      else pool[corpus.size() + m.below(pool.size() - corpus.size())] = std::move(input);
    }
  }
  std::printf("localbase_fuzz: %lld mutated inputs, no violation\n", done);
  return 0;
}
