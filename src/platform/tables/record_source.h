#pragma once
// What an expression sees of the tables: the current record of each alias and
// the session's settings. A cursor implements RecordSource; a data session
// implements EvalContext.

#include "core/value.h"
#include "tables/settings.h"

#include <QByteArrayView>
#include <QString>

namespace tables {

class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual QString alias() const = 0;
    virtual int field_count() const = 0;
    virtual int field_index(const QString& name) const = 0;  // case-insensitive; -1 when absent
    virtual QString field_name(int index) const = 0;
    virtual char field_type(int index) const = 0;  // C N F B I Y D T L M G W V Q
    virtual int field_width(int index) const = 0;
    virtual int field_decimals(int index) const = 0;
    virtual core::Value field_value(int index) const = 0;  // of the current record
    virtual qint64 recno() const = 0;
    virtual qint64 reccount() const = 0;
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual bool deleted() const = 0;
    virtual bool found() const = 0;
    virtual QString dbf_path() const = 0;
    virtual QString filter_text() const = 0;
    virtual QString order_tag() const = 0;
    virtual QString order_key() const = 0;
    virtual QString relation_text(int n) const = 0;  // "" past the last
    virtual QString relation_target(int n) const = 0;

    // Optional; the defaults keep a source working without them.
    // Changes whenever the fields behind this object change (another table
    // opened in its place, columns altered); 0: not known. Expressions check
    // a cached field position against the field's name too.
    virtual quint64 layout_stamp() const { return 0; }
    // The n-th (1-based) index tag and its key, as TAG(n) and KEY(n); "" past the last.
    virtual QString tag_name(int n) const { return n == 1 ? order_tag() : QString(); }
    virtual QString tag_key(int n) const { return n == 1 ? order_key() : QString(); }
    // The stored Windows-1251 bytes of character field `index` of the current
    // record, when the source holds them as they are: a C field with code-page
    // translation that is not null and has no pending change. Lets filters
    // such as LIKE(...) match without decoding. False: use field_value().
    virtual bool field_bytes(int index, QByteArrayView& out) const {
        Q_UNUSED(index);
        Q_UNUSED(out);
        return false;
    }
};

class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual RecordSource* selected() = 0;  // may be null
    virtual RecordSource* by_alias(const QString& alias) = 0;  // null when not open
    virtual RecordSource* by_area(int area) = 0;
    virtual const SessionSettings& settings() const = 0;
};

}  // namespace tables
