// Figures for the encrypted databases: MB/s of the page cipher against plain AES-128-CBC over the
// same buffers, and rows/s inserted in one transaction into an encrypted file against a plain
// file. Prints each pair's ratio after the runs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/database.h"
#include "support/page_codec.h"

namespace {

// With the 1024 and 4096 arguments this gives 256 KiB or 1 MiB of input per iteration, all of
// which SetBytesProcessed counts.
constexpr size_t kPages = 256;
// A key for these measurements only; the product's passphrase is a setting.
constexpr char kBenchKey[] = "bench-only-key-23-chars";

// Seed 1 on every call, so both cipher benchmarks at one page size encrypt the same bytes on every
// run.
std::vector<uint8_t> RandomPages(size_t page_size) {
  std::vector<uint8_t> bytes(page_size * kPages);
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void BM_PageCipher(benchmark::State& state) {
  const auto page_size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> input = RandomPages(page_size);
  std::vector<uint8_t> output(input.size());
  uint8_t key[PageCodec::kKeySize];
  // The key is derived once, before the timed loop, so derivation never enters the MB/s figure; 23
  // is the length of kBenchKey without its terminating NUL.
  PageCodec::DeriveFileKey(kBenchKey, 23, key);
  PageCodec codec(key);
  for (auto _ : state) {
    // Pages 2.. so that every page takes the common path; page 1 differs only in layout.
    for (size_t n = 0; n < kPages; ++n) {
      codec.Encrypt(static_cast<uint32_t>(n + 2), input.data() + n * page_size,
                    output.data() + n * page_size, page_size);
    }
    // Keeps the writes into output from being treated as unused and dropped.
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_OpenSslAes128Cbc(benchmark::State& state) {
  const auto page_size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> input = RandomPages(page_size);
  std::vector<uint8_t> output(input.size());
  // The output is never read or checked, so any key and IV serve here.
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  // The cipher is fetched and the context created once, outside the timed loop, so only the
  // per-page work is measured.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    // One CBC run per page with one fixed key: the same bytes, without per-page keys and IVs.
    for (size_t n = 0; n < kPages; ++n) {
      int written = 0;
      // Re-initialising for every page restarts the chain at the zero IV, so each page is
      // encrypted on its own, as the page cipher does.
      EVP_EncryptInit_ex2(ctx, cipher, key, iv, nullptr);
      // Both page sizes are whole 16-byte blocks, so with padding off Update writes exactly
      // page_size bytes and Final adds none; with padding on, Final would append an extra block
      // past the page's slot in output.
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_EncryptUpdate(ctx, output.data() + n * page_size, &written, input.data() + n * page_size,
                        static_cast<int>(page_size));
      EVP_EncryptFinal_ex(ctx, output.data() + n * page_size + written, &written);
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
}

// Each iteration starts from a fresh empty file, then opens it, creates the table and inserts rows
// inside one transaction; only the file reset at the top is left out of the timing.
void InsertRows(benchmark::State& state, bool encrypted) {
  const int rows = static_cast<int>(state.range(0));
  // The process id in the name keeps concurrent runs apart; both variants share this directory but
  // use different file names.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("raz_db_bench_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + (encrypted ? "/encrypted.db" : "/plain.db");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    sqlite3* created = nullptr;
    sqlite3_open(path.c_str(), &created);  // an empty file; OpenDatabase never creates one
    sqlite3_close(created);
    state.ResumeTiming();
    sqlite3* connection = nullptr;
    // The plain variant passes a null key.
    if (OpenDatabase(path, encrypted ? kBenchKey : nullptr, connection) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    // The guard closes the connection at the end of each iteration, inside the timed part.
    UniqueDatabase db(connection);
    ExecuteSql(
        "CREATE TABLE scan_log_index(id INTEGER PRIMARY KEY AUTOINCREMENT, scan_time TEXT, "
        "scan_type TEXT, scan_result TEXT, detail_log_path TEXT, add_date INTEGER)",
        db.get());
    // One BEGIN and one COMMIT around all 20000 rows, so the figure is insert cost, not one commit
    // per row.
    ExecuteSql("BEGIN", db.get());
    UniqueStatement insert = PrepareStatement(
        db.get(),
        "INSERT INTO scan_log_index(scan_time, scan_type, scan_result, detail_log_path, add_date) "
        "VALUES(?, 'bulk', 'clean', ?, ?)");
    for (int i = 0; i < rows; ++i) {
      const std::string log = "/var/log/scanner/detail/bulk/" + std::to_string(i) + "/report.log";
      // SQLITE_STATIC suits the literal, which outlives the statement; the path below uses
      // SQLITE_TRANSIENT because log is destroyed at the end of each loop pass.
      sqlite3_bind_text(insert.get(), 1, "2024-04-01 01:01:07", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert.get(), 2, log.c_str(), -1, SQLITE_TRANSIENT);
      // add_date grows by one per row.
      sqlite3_bind_int64(insert.get(), 3, 1709603600 + i);
      sqlite3_step(insert.get());
      // Reset lets the same prepared statement run again; the next pass overwrites all three
      // bindings.
      sqlite3_reset(insert.get());
    }
    // The statement is released before COMMIT, so no prepared statement is left on the connection
    // when it commits.
    insert.reset();
    ExecuteSql("COMMIT", db.get());
  }
  // Turns the items counter into rows per second, which RatioReporter later reads as
  // items_per_second.
  state.SetItemsProcessed(state.iterations() * rows);
  // Removes the database file and anything else left in the directory.
  std::filesystem::remove_all(dir);
}

void BM_InsertEncrypted(benchmark::State& state) { InsertRows(state, true); }
void BM_InsertPlain(benchmark::State& state) { InsertRows(state, false); }

// Registration names such as "BM_PageCipher/1024" are exactly the keys main later passes to
// PrintRatio.
BENCHMARK(BM_PageCipher)->Arg(1024)->Arg(4096);
BENCHMARK(BM_OpenSslAes128Cbc)->Arg(1024)->Arg(4096);
BENCHMARK(BM_InsertEncrypted)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertPlain)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps each run's rate so that the pairs can be compared after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the rate under the run's full name, e.g. "BM_PageCipher/4096"; a later run with the
  // same name replaces the earlier rate. Then the console report prints as usual.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      for (const char* counter : {"bytes_per_second", "items_per_second"}) {
        auto it = run.counters.find(counter);
        if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints nothing when either name has no rate, e.g. when a filter skipped it, or when the
  // reference rate is 0. Rates are divided by scale: 500e6 and 250e6 bytes/s with scale 1e6 print
  // 500.0 and 250.0 MB/s and ratio 2.00.
  void PrintRatio(const std::string& ours, const std::string& reference, const char* unit,
                  double scale) const {
    auto a = rates_.find(ours);
    auto b = rates_.find(reference);
    if (a == rates_.end() || b == rates_.end() || b->second == 0) return;
    std::printf("%-28s %10.1f %s  vs %-28s %10.1f %s  ratio %.2f\n", ours.c_str(),
                a->second / scale, unit, reference.c_str(), b->second / scale, unit,
                a->second / b->second);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // All selected benchmarks run through the reporter, so every rate is stored before the ratios
  // below are printed.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* size : {"1024", "4096"}) {
    reporter.PrintRatio(std::string("BM_PageCipher/") + size,
                        std::string("BM_OpenSslAes128Cbc/") + size, "MB/s", 1e6);
  }
  reporter.PrintRatio("BM_InsertEncrypted/20000", "BM_InsertPlain/20000", "rows/s", 1);
  benchmark::Shutdown();
  return 0;
}
