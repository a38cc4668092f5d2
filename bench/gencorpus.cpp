// Generates the benchmark's input files deterministically from a seed.
//
//   vazeradav-gencorpus lines OUT [LINES] [SEED]   text lines, CR LF, about half duplicates
//   vazeradav-gencorpus text OUT [BYTES] [SEED]    natural-language-like prose for statistics

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Common words first, so that a Zipf draw looks like prose; the long tail is made of syllables.
const char* const kCommon[] = {
    "the",     "of",     "and",    "to",      "a",       "in",      "that",    "he",      "was",
    "it",      "his",    "I",      "is",      "with",    "as",      "had",     "for",     "you",
    "her",     "not",    "be",     "at",      "on",      "him",     "but",     "by",      "she",
    "my",      "all",    "have",   "they",    "which",   "so",      "from",    "said",    "this",
    "were",    "me",     "there",  "one",     "would",   "their",   "an",      "no",      "what",
    "if",      "them",   "been",   "when",    "we",      "or",      "are",     "could",   "more",
    "into",    "who",    "will",   "then",    "out",     "up",      "little",  "upon",    "some",
    "very",    "like",   "man",    "now",     "about",   "time",    "can",     "its",     "old",
    "did",     "any",    "over",   "only",    "do",      "your",    "know",    "again",   "than",
    "down",    "after",  "should", "before",  "see",     "great",   "made",    "well",    "long",
    "must",    "never",  "much",   "such",    "how",     "good",    "through", "here",    "first",
    "way",     "other",  "come",   "same",    "might",   "where",   "day",     "went",    "own",
    "those",   "came",   "house",  "night",   "thought", "young",   "eyes",    "away",    "still",
    "door",    "face",   "hand",   "life",    "head",    "nothing", "place",   "without", "last",
    "while",   "room",   "mind",   "nothing", "world",   "under",   "once",    "heart",   "water",
    "light",   "letter", "voice",  "morning", "woman",   "father",  "mother",  "child",   "friend",
    "captain", "ship",   "sea",
};
// Concatenations of one to four of these form the vocabulary's tail; nothing keeps them distinct
// from each other or from the common words, so a repeated word just gets the summed weight of its
// ranks.
const char* const kSyllables[] = {"ka",  "lo", "mi",  "ran", "te",  "su",  "vor", "an", "el",
                                  "is",  "ot", "pre", "gen", "dar", "qui", "be",  "no", "tha",
                                  "ser", "ul", "wen", "zo",  "ch",  "ing", "est", "ly", "ous"};

// Returns the common words in order, then appends random syllable words until `size` entries
// exist, so the common words hold the highest Zipf ranks; a `size` below the common list's length
// still returns that whole list.
std::vector<std::string> Vocabulary(size_t size, std::mt19937_64& rng) {
    std::vector<std::string> words(std::begin(kCommon), std::end(kCommon));
    while (words.size() < size) {
        std::string w;
        const int syllables = 1 + static_cast<int>(rng() % 4);
        for (int s = 0; s < syllables; ++s) {
            w += kSyllables[rng() % std::size(kSyllables)];
        }
        words.push_back(w);
    }
    return words;
}

// Draws word indexes with probability proportional to 1 / (rank + 1).
class Zipf {
public:
    // Builds a normalised cumulative table: for n = 3 the running sums 1, 1.5 and 1.833 become
    // about 0.545, 0.818 and 1.0, so the table rises and ends at exactly 1.
    explicit Zipf(size_t n) : m_cumulative(n) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += 1.0 / static_cast<double>(i + 1);
            m_cumulative[i] = sum;
        }
        for (double& c : m_cumulative) {
            c /= sum;
        }
    }
    // Picks the first rank whose cumulative share is at least a uniform u in [0, 1); with the n =
    // 3 table, u = 0.6 gives rank 1 and u = 0.9 gives rank 2, and since u stays below the final 1
    // the index is in range for n > 0.
    size_t operator()(std::mt19937_64& rng) const {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return static_cast<size_t>(std::lower_bound(m_cumulative.begin(), m_cumulative.end(), u) -
                                   m_cumulative.begin());
    }

private:
    std::vector<double> m_cumulative;
};

class Output {
public:
    // Binary mode lets the CR LF and LF line ends reach the file unchanged on every platform; ok()
    // tells whether the open worked.
    explicit Output(const char* path) : m_file(std::fopen(path, "wb")) {}
    ~Output() {
        if (m_file) {
            std::fclose(m_file);
        }
    }
    bool ok() const { return m_file != nullptr; }
    void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), m_file); }

private:
    std::FILE* m_file;
};

// Returns 1 when the file can't be opened, else 0; the vocabulary, the Zipf table and every choice
// come from one generator seeded with `seed`, so a seed and count always give the same file.
int Lines(const char* path, uint64_t count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto words = Vocabulary(30000, rng);
    const Zipf zipf(words.size());
    Output out(path);
    if (!out.ok()) {
        return 1;
    }
    // Half the lines repeat an earlier one; earlier lines are kept in a ring to draw from.
    std::vector<std::string> recent(1 << 16);
    size_t made = 0;
    std::string line;
    for (uint64_t i = 0; i < count; ++i) {
        // After the first line, one line in two on average copies a stored line; the first line is
        // always new because nothing is stored yet.
        if (made > 0 && rng() % 2 == 0) {
            // Draws only from filled slots: after 100 new lines, slots 0 to 99; after 65,536, the
            // whole ring, whose oldest lines are overwritten by then.
            line = recent[rng() % std::min<size_t>(made, recent.size())];
        } else {
            line.clear();
            // A new line has 2 to 7 words; one separator in ten is a comma, one word in eight is
            // capitalised, and one line in five ends with a number below 100000.
            const int n = 2 + static_cast<int>(rng() % 6);
            for (int w = 0; w < n; ++w) {
                if (w > 0) {
                    line += rng() % 10 == 0 ? ", " : " ";
                }
                std::string word = words[zipf(rng)];
                if (rng() % 8 == 0) {
                    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
                }
                line += word;
            }
            if (rng() % 5 == 0) {
                line += ' ';
                line += std::to_string(rng() % 100000);
            }
            // Only new lines enter the ring, at slot made mod 65536, so the ring holds the latest
            // new lines and no repeat.
            recent[made % recent.size()] = line;
            ++made;
        }
        out.Put(line);
        out.Put("\r\n");
    }
    return 0;
}

// Same seeding and open-failure result as Lines, but writes prose wrapped at 72 columns.
int Text(const char* path, uint64_t bytes, uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto words = Vocabulary(20000, rng);
    const Zipf zipf(words.size());
    Output out(path);
    if (!out.ok()) {
        return 1;
    }
    uint64_t written = 0;
    std::string line;
    bool sentenceStart = true;
    // `written` counts only flushed lines and blank lines, so the file can exceed `bytes` by up to
    // one line plus one blank line.
    while (written < bytes) {
        std::string word = words[zipf(rng)];
        if (sentenceStart) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            sentenceStart = false;
        }
        // Out of 100: 0 to 6 end a sentence with a full stop and capitalise the next word, 7 to 12
        // add a comma, 13 adds a semicolon.
        const uint64_t r = rng() % 100;
        if (r < 7) {
            word += ".";
            sentenceStart = true;
        } else if (r < 13) {
            word += ",";
        } else if (r < 14) {
            word += ";";
        }
        // Wraps before a word that, with its joining space, would pass 72 characters; an empty
        // line takes its first word whatever its length.
        if (!line.empty() && line.size() + 1 + word.size() > 72) {
            line += "\n";
            out.Put(line);
            written += line.size();
            line.clear();
            // About one break in twelve adds an empty line, splitting the text into paragraphs.
            if (rng() % 12 == 0) {
                out.Put("\n");
                ++written;
            }
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s lines|text OUT [COUNT] [SEED]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    // A fixed default seed keeps runs without one repeatable; strtoull yields 0 for non-numeric
    // text, so such a count means no lines or bytes.
    const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20261212;
    if (kind == "lines") {
        return Lines(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10000000, seed);
    }
    if (kind == "text") {
        return Text(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 43000000, seed);
    }
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
}
