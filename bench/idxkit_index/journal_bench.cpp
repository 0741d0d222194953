// The rollback journal's price: 100 000 keys added in random order to a new
// index of each format with an unlock after every 50 adds (each unlock
// writes its changes; with the journal it first syncs the old images, then
// the file, then removes the journal), with the journal on and off, and the
// same keys into SQLite in transactions of 50 with its rollback journal.
// main.cpp prints the ratios.

#include "bench_keys.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace bench_keys;

constexpr std::size_t kKeys = 100000;
constexpr std::size_t kUnlockEvery = 50;

// Adds the keys to `target` through add(StrSpan, recno), unlocking `index`
// after every kUnlockEvery adds; false with the benchmark's error set.
template <class Index, class Target>
bool add_with_unlocks(benchmark::State& state, Index& index, Target& target) {
    const auto& all = keys(KeySet::uniform);
    const std::size_t n = std::min(kKeys, all.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (target.add(StrSpan(all[i].data(), key_len), static_cast<long>(i) + 1) != 0) {
            state.SkipWithError("add failed");
            return false;
        }
        if ((i + 1) % kUnlockEvery == 0 && index.unlock() != 0) {
            state.SkipWithError("unlock failed");
            return false;
        }
    }
    if (index.close() != 0) {
        state.SkipWithError("close failed");
        return false;
    }
    return true;
}

template <class Index>
void one_key(benchmark::State& state, const char* file_name, bool journal) {
    const std::string path = scratch_dir() + "/" + file_name;
    for (auto _ : state) {
        state.PauseTiming();
        if (Index::create(path.c_str(), key_len, 0)) {
            state.SkipWithError("create failed");
            return;
        }
        Index index(path.c_str());
        index.set_journal(journal);
        state.ResumeTiming();
        if (!add_with_unlocks(state, index, index)) return;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::min(kKeys, keys(KeySet::uniform).size())));
}

void mdx(benchmark::State& state, bool journal) {
    const std::string path = scratch_dir() + "/unlocks.mdx";
    for (auto _ : state) {
        state.PauseTiming();
        MdxTagSpec tag_spec{"KEYS", key_len, 0};
        MdxIndex index;
        if (MdxIndex::create(path.c_str(), &tag_spec, 1) || (index.set_journal(journal), index.open(path.c_str()))) {
            state.SkipWithError("create failed");
            return;
        }
        MdxTag* tag = index.tag("KEYS");
        if (!tag) {
            state.SkipWithError("no tag");
            return;
        }
        state.ResumeTiming();
        if (!add_with_unlocks(state, index, *tag)) return;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::min(kKeys, keys(KeySet::uniform).size())));
}

// The peer: the same keys into an SQLite table indexed on the key, 50
// inserts a transaction, with its rollback journal (journal_mode=DELETE)
// and every commit synced (synchronous=FULL), as the index journal does.
void sqlite_transactions(benchmark::State& state) {
    const std::string path = scratch_dir() + "/unlocks.sqlite";
    const auto& all = keys(KeySet::uniform);
    const std::size_t n = std::min(kKeys, all.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; "
                         "CREATE TABLE t(k TEXT NOT NULL, r INTEGER NOT NULL); CREATE INDEX ik ON t(k, r)",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("sqlite set-up failed");
            sqlite3_close(db);
            return;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
        state.ResumeTiming();
        bool ok = true;
        for (std::size_t i = 0; ok && i < n; ++i) {
            if (i % kUnlockEvery == 0) ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_bind_text(insert, 1, all[i].data(), key_len, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, static_cast<long>(i) + 1);
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            if ((i + 1) % kUnlockEvery == 0 || i + 1 == n)
                ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("sqlite insert failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

void ndx_journal(benchmark::State& s) {
    one_key<NdxIndex>(s, "unlocks.ndx", true);
}
void ndx_no_journal(benchmark::State& s) {
    one_key<NdxIndex>(s, "unlocks.ndx", false);
}
void ntx_journal(benchmark::State& s) {
    one_key<NtxIndex>(s, "unlocks.ntx", true);
}
void ntx_no_journal(benchmark::State& s) {
    one_key<NtxIndex>(s, "unlocks.ntx", false);
}
void mdx_journal(benchmark::State& s) {
    mdx(s, true);
}
void mdx_no_journal(benchmark::State& s) {
    mdx(s, false);
}

// Three runs each; the ratios use the medians.
#define JOURNAL_PAIR(fmt)                   \
    BENCHMARK(fmt##_no_journal)             \
        ->Name(#fmt "/unlock50_no_journal") \
        ->Unit(benchmark::kMillisecond)     \
        ->Iterations(1)                     \
        ->Repetitions(3);                   \
    BENCHMARK(fmt##_journal)                \
        ->Name(#fmt "/unlock50_journal")    \
        ->Unit(benchmark::kMillisecond)     \
        ->Iterations(1)                     \
        ->Repetitions(3)

BENCHMARK(sqlite_transactions)
    ->Name("sqlite/unlock50_journal")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
JOURNAL_PAIR(ndx);
JOURNAL_PAIR(ntx);
JOURNAL_PAIR(mdx);

}  // namespace
