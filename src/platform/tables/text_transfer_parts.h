#pragma once
// What the text appends and the text copies share: the block size, the
// code pages other than Windows-1251 and the count of problem lines.
// Internal to text_transfer.cpp and text_transfer_copy.cpp.

#include "tables/text_transfer.h"

#include <QByteArray>
#include <QString>

namespace tables::transfer {

inline constexpr qsizetype block_size = 1 << 20;

// An encoding other than Windows-1251, by its code page number.
QByteArray codec_name(int codepage);
[[noreturn]] void bad_codepage(int codepage);
// The field types a text transfer leaves out: the memo kinds M, G and W.
bool is_skipped_type(char t);

// ---- problems

class Problems {
public:
    explicit Problems(TransferResult& r) : r_(r) {}
    void start_line(qint64 line) {
        if (line != line_) counted_ = false;
        line_ = line;
    }
    void add(TextProblem::Kind kind, const QString& message) {
        if (!counted_) {
            ++r_.problem_lines;
            counted_ = true;
        }
        if (int(r_.problems.size()) < TransferResult::max_problems) r_.problems.push_back({line_, kind, message});
    }

private:
    TransferResult& r_;
    qint64 line_ = 0;
    bool counted_ = false;
};

}  // namespace tables::transfer
