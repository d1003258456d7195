/*
 * Keeps rows in vectors and serves them through the interfaces that expressions read from, so no
 * table files are needed. A session lists its tables in order of opening and hands them out by
 * alias, by area number or as the selected one; each table then answers for its current record.
 * Tests set the public members directly to pose filters, tags or settings. The session does not
 * own the tables, so they must outlive it.
 */
#pragma once
// A small in-memory stand-in for cursors and a data session, for expression tests.

#include "core/codepage.h"
#include "tables/record_source.h"

#include <QHash>
#include <vector>

namespace test {

// Width and decimals are only reported back. Rows are not padded or checked against them.
struct FakeField {
    QString name;
    char type;
    int width;
    int decimals;
};

class FakeTable : public tables::RecordSource {
public:
    FakeTable(QString alias, std::vector<FakeField> fields) : alias_(std::move(alias)), fields_(std::move(fields)) {}
    // A row needs one value per field in the declared order, since field_value indexes it without
    // a check.
    void add(std::vector<core::Value> row) { rows_.push_back(std::move(row)); }
    // Takes any number: below 1 the table is at bof, past the last row at eof.
    void go(qint64 recno) { pos_ = recno; }

    QString alias() const override { return alias_; }
    int field_count() const override { return static_cast<int>(fields_.size()); }
    // Ignores case and returns -1 for an unknown name.
    int field_index(const QString& name) const override {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        return -1;
    }
    QString field_name(int i) const override { return fields_[static_cast<size_t>(i)].name; }
    char field_type(int i) const override { return fields_[static_cast<size_t>(i)].type; }
    int field_width(int i) const override { return fields_[static_cast<size_t>(i)].width; }
    int field_decimals(int i) const override { return fields_[static_cast<size_t>(i)].decimals; }
    // Record numbers start at 1. Outside the rows each field reads as a null of its own type.
    core::Value field_value(int i) const override {
        if (pos_ < 1 || pos_ > static_cast<qint64>(rows_.size())) return core::Value::null(field_type(i));
        return rows_[static_cast<size_t>(pos_ - 1)][static_cast<size_t>(i)];
    }
    qint64 recno() const override { return pos_; }
    qint64 reccount() const override { return static_cast<qint64>(rows_.size()); }
    // The position starts at 1, so a table without rows is at eof from the beginning, but not at
    // bof.
    bool eof() const override { return pos_ > static_cast<qint64>(rows_.size()); }
    bool bof() const override { return pos_ < 1; }
    bool deleted() const override { return false; }
    bool found() const override { return found_; }
    QString dbf_path() const override { return QStringLiteral("/data/") + alias_.toLower() + QStringLiteral(".dbf"); }
    QString filter_text() const override { return filter; }
    QString order_tag() const override { return tag; }
    QString order_key() const override { return key; }
    QString relation_text(int n) const override { return n == 1 ? relation : QString(); }
    QString relation_target(int n) const override {
        return n == 1 && !relation.isEmpty() ? QStringLiteral("B") : QString();
    }

    // The view points into bytes_, which the next successful call on this table overwrites, so it
    // must be used before then. On false, out is left untouched.
    bool field_bytes(int i, QByteArrayView& out) const override {
        if (!lend_bytes) return false;
        core::Value v = field_value(i);
        if (v.kind() != core::Value::Kind::Character) return false;
        bytes_ = core::to_cp1251(v.as_string());
        out = bytes_;
        return true;
    }

    quint64 layout_stamp() const override { return stamp; }

    QString filter, tag, key, relation;
    // Does not change when rows or fields do; a test sets it by hand.
    quint64 stamp = 0;
    bool found_ = false;
    bool lend_bytes = false;  // as a cursor that lends its record bytes

private:
    QString alias_;
    std::vector<FakeField> fields_;
    std::vector<std::vector<core::Value>> rows_;
    qint64 pos_ = 1;
    // Mutable because field_bytes is const but has to keep the converted bytes alive for the
    // caller.
    mutable QByteArray bytes_;
};

class FakeSession : public tables::EvalContext {
public:
    // The first table opened is area 1, and each newly opened one becomes the selected table.
    void open(FakeTable* t) {
        areas_.push_back(t);
        selected_ = t;
    }
    void select(FakeTable* t) { selected_ = t; }
    tables::RecordSource* selected() override { return selected_; }
    tables::RecordSource* by_alias(const QString& a) override {
        for (auto* t : areas_)
            if (t->alias().compare(a, Qt::CaseInsensitive) == 0) return t;
        return nullptr;
    }
    // Areas count from 1, so 0 and numbers past the last table give null.
    tables::RecordSource* by_area(int n) override {
        return n >= 1 && n <= static_cast<int>(areas_.size()) ? areas_[static_cast<size_t>(n - 1)] : nullptr;
    }
    const tables::SessionSettings& settings() const override { return settings_; }
    // Public so that a test can switch settings between evaluations.
    tables::SessionSettings settings_;

private:
    std::vector<FakeTable*> areas_;
    FakeTable* selected_ = nullptr;
};

}  // namespace test
