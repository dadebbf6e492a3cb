// Randomized scanning: random and mutated texts must load and mold without
// crashing or reading outside their input (the sanitizer build checks the
// latter). Texts are scanned from exact-size heap copies with no terminator,
// so any read past the end is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Series.h"
#include "text/Molder.h"
#include "text/Scanner.h"

using namespace tovan;

namespace {

// Feeds the scanner 100000 inputs, alternating between random bytes and mutated copies of these
// seeds. Mutated texts go back into a pool that starts as the seeds, so edits pile up over
// generations. Each input is loaded and molded by load_and_mold, and the run stops at the first
// fatal failure.
const char* const seeds[] = {
    "[a b/c: 'd :e/f 1.2.3 $1.50 #{0A} 64#{SGVsbG8=} #\"^(tab)\" %file <tag> {br{ace}}]",
    "15-Jan-2011/10:30+8:00 2011-01-15T10:30:00Z 12:30:15.5 1:00PM -1:30 10x2.5 1e10",
    "tovan [title: \"x\"] http://a.b/c joe@x.com #[none] #FF8000 \"^(41)^/^-^^\" /ref a//b",
    "(1 + 2) [[[ ]]] ; comment\n \"unterminated",
};

std::string mutate(std::string s, std::mt19937_64& rng) {
    static const char alphabet[] = "[](){}\"'^:/#%$<>@.-+x0123456789aZ;\t\n \\_~e";
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; i++) {
        // A position equal to the size is allowed: an insert there appends, while the other two
        // edits do nothing.
        size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 3) {
        case 0:
            // The subtraction leaves out the string's terminating zero.
            s.insert(pos, 1, alphabet[rng() % (sizeof alphabet - 1)]);
            break;
        case 1:
            if (!s.empty() && pos < s.size()) s.erase(pos, 1 + rng() % 4);
            break;
        default:
            if (pos < s.size()) s[pos] = static_cast<char>(rng() & 0xFF);
            break;
        }
    }
    return s;
}

std::string random_text(std::mt19937_64& rng) {
    size_t n = rng() % 48;
    std::string s(n, ' ');
    for (auto& c : s) {
        // mostly syntax-relevant bytes, some arbitrary ones
        c = (rng() % 4) ? "[](){}\"'^:/#%$<>@.-+x019aZ;\n "[rng() % 29] : static_cast<char>(rng() & 0xFF);
    }
    return s;
}

void load_and_mold(const std::string& text) {
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    LoadResult r = load_text(exact.get(), text.size());
    std::string out = mold_text(r.block);
    // A fatal assertion returns from this helper alone, which is why the caller tests
    // HasFatalFailure.
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.front(), '[');
    if (r.has_header) {
        ASSERT_EQ(r.header.type, Type::Block);
    }
}

TEST(ScannerFuzz, HundredThousandInputsLoadAndMold) {
    std::mt19937_64 rng(20261213);
    std::vector<std::string> pool(std::begin(seeds), std::end(seeds));
    for (int i = 0; i < 100000; i++) {
        std::string text;
        if (i % 2 == 0) {
            text = random_text(rng);
        } else {
            text = mutate(pool[rng() % pool.size()], rng);
            // The pool grows to 64 texts; from then on a new mutant replaces a random entry, which
            // may be one of the seeds.
            if (pool.size() < 64) pool.push_back(text);
            else pool[rng() % pool.size()] = text;
        }
        load_and_mold(text);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "input: " << text;
            return;
        }
    }
}

} // namespace
