#pragma once
// Reading conditions back: the LIKE patterns of a column's condition (for
// the header caption), the word split of the grid filter that read-only
// selections apply, and the fall-back when a filter selects nothing. All
// work on the engine's parse tree, so quotes, brackets and commas inside a
// pattern cannot mislead them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace grid {

struct like_pattern {
    QString pattern;  // as the engine reads it, "*" included
    bool bracketed = false;  // written between square brackets (a contains condition of the grid)
    bool negated = false;  // under a "!"
    // The text of a "*...*" pattern without its outer stars; empty otherwise.
    QString word() const;
};

// The LIKE calls of a condition with a literal pattern, in text order;
// none when the text does not parse.
std::vector<like_pattern> like_patterns(const QString& condition);

// The words a header caption shows under the column's name for its
// contains conditions, read from the tree: " w" for each square-bracketed
// one; without those, " не w" for each negated quoted one; without those,
// the quoted ones' words. nullopt when the condition has no contains pattern.
std::optional<QString> like_caption(const QString& condition);

// The word split of the grid filter: the first square-bracketed contains
// pattern whose text holds a blank is replaced, in place, by one contains
// condition per word joined by OR; every other condition stays as it was.
// Unchanged while lfilter is true, when there is no such pattern, or when
// the text does not parse.
QString split_words(const QString& total_filtr, bool lfilter);

// A filter that selected nothing: given the conditions of the filtered
// columns in column order and the newest condition (TOTAL_FILTR2), the
// positions of the conditions to try again without the newest one, when it
// stands after the first; nullopt when nothing is left to try (the filter
// goes and every column loses its condition).
std::optional<std::vector<int>> fallback_keep(const QStringList& conditions, const QString& newest);

}  // namespace grid
