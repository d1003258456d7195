/*
 * Keeps numbered data sessions, each with its own settings and a map from work areas to open
 * cursors, and opens, creates and closes tables in them. Opening settles path, alias and area,
 * clears that area, finds or makes the Table and passes it to open_in, which places the cursor on
 * its first row. Closing drops relations into the alias and deletes a temporary table's files
 * after its last user. The registry and current session number are shared by the whole process.
 * Text forms live in core, so changed settings reach it only through apply or make_current.
 */
#include "tables/session.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tables {

namespace {

// Brings different spellings of one file, such as a relative path or a symbolic link, to one form
// for comparing. A canonical path is empty for a file that does not exist, so the absolute path
// serves there.
QString normal_path(const QString& path) {
    QFileInfo fi(path);
    QString p = fi.absoluteFilePath();
    if (fi.exists()) p = fi.canonicalFilePath();
    return p;
}

// A table name as the program gives it (relative to the default folder,
// Windows-style, letter case ignored) as a file, with ".dbf" when it has no
// extension.
QString table_path(const QString& given) {
    const QString path = core::resolve_path(given);
    QFileInfo fi(path);
    // A file that exists under the bare name wins: "orders" becomes "orders.dbf" only when there
    // is no "orders".
    if (fi.suffix().isEmpty() && !fi.exists()) {
        const QString with = core::resolve_path(given + QStringLiteral(".dbf"));
        return with;
    }
    return path;
}

std::function<void(const DbfFile&)>& damage_notice() {
    static std::function<void(const DbfFile&)> n;
    return n;
}
// A counter and not a flag, so that holds can nest: notices resume only when the last one on the
// thread ends.
thread_local int t_notice_held = 0;

// The first call creates session 1, so the map is never empty for its users. Sessions are held by
// pointer, and a reference to one stays good until that session is released.
std::map<int, std::unique_ptr<Session>>& registry() {
    static std::map<int, std::unique_ptr<Session>> r;
    if (r.empty()) r.emplace(1, std::make_unique<Session>(1));
    return r;
}

int& current_id() {
    static int id = 1;
    return id;
}

}  // namespace

QString temp_folder() {
    // The program's one private folder, which start-up cleans after a killed run.
    QString p = core::temp_folder();
    // Drops the last character, since create_cursor puts its own '/' between the folder and the
    // file name.
    p.chop(1);
    return p;
}

Session::Session(int id) : id_(id) {
    // The documented start-up defaults: dd.mm.yyyy, Russian collation,
    // deleted rows hidden, NEAR on, EXACT off, ANSI on.
    settings_.forms.date_mark = core::TextForms::DateMark::German;
    settings_.forms.century = true;
    settings_.exact = false;
    settings_.ansi = true;
    settings_.deleted = true;
    settings_.near = true;
    settings_.collation = Collation::Russian;
}

// Destroying the map alone would leave the files of temporary tables on disk; close() is what
// removes them.
Session::~Session() { close_all(); }

void Session::set_settings(const SessionSettings& s) {
    settings_ = s;
    apply();
}

// Does nothing for a session that is not current. Its forms reach core later, through
// make_current.
void Session::apply() {
    if (current_id() == id_) core::set_text_forms(settings_.forms);
}

void Session::make_current() {
    current_id() = id_;
    core::set_text_forms(settings_.forms);
}

// Walks the areas in ascending order and stops at the first gap: areas 1, 2 and 4 give 3, and no
// areas give 1.
int Session::free_area() const {
    int a = 1;
    for (const auto& [n, c] : areas_) {
        if (n != a) break;
        ++a;
    }
    return a;
}

// Selecting opens nothing, so the selected area may be an empty one.
int Session::select(int area) {
    if (area < 0)
        throw core::Error(core::err::function_args, QStringLiteral("Неверный номер рабочей области %1").arg(area));
    selected_ = area == 0 ? free_area() : area;
    return selected_;
}

int Session::select(const QString& alias) {
    Cursor& c = get(alias);
    selected_ = c.area();
    return selected_;
}

Cursor* Session::cursor(int area) const {
    auto it = areas_.find(area);
    return it == areas_.end() ? nullptr : it->second.get();
}

// Tries the meanings in a fixed order: blank is the selected area, a number is an area, a single
// letter A to J is an alias and then an area, and the rest are aliases. A name made of digits
// alone is therefore never looked up as an alias.
Cursor* Session::cursor(const QString& alias) const {
    QString a = alias.trimmed();
    if (a.isEmpty()) return cursor(selected_);
    bool digits = false;
    int n = a.toInt(&digits);
    if (digits) return cursor(n);
    if (a.size() == 1 && a[0].toUpper() >= u'A' && a[0].toUpper() <= u'J' && !a[0].isDigit()) {
        // Areas 1 to 10 are also known by the letters A to J, unless an alias takes the letter.
        for (const auto& [n2, c] : areas_)
            if (c->alias().compare(a, Qt::CaseInsensitive) == 0) return c.get();
        // For "C" this gives 67 - 65 + 1 = 3.
        return cursor(a[0].toUpper().unicode() - u'A' + 1);
    }
    for (const auto& [n2, c] : areas_)
        if (c->alias().compare(a, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

Cursor& Session::get(const QString& alias) const {
    Cursor* c = cursor(alias);
    if (!c) throw core::Error(core::err::alias_not_found, QStringLiteral("Псевдоним %1 не найден").arg(alias));
    return *c;
}

std::vector<Cursor*> Session::cursors() const {
    std::vector<Cursor*> out;
    for (const auto& [n, c] : areas_) out.push_back(c.get());
    return out;
}

// Looks only in this session and returns null when the file is not open here. Both sides go
// through normal_path, so the spelling used at opening does not matter.
std::shared_ptr<Table> Session::table_for(const QString& path) const {
    const QString p = normal_path(path);
    for (const auto& [n, c] : areas_)
        if (normal_path(c->table()->path) == p) return c->table();
    return nullptr;
}

bool Session::alias_taken(const QString& alias) const {
    for (const auto& [n, c] : areas_)
        if (c->alias().compare(alias, Qt::CaseInsensitive) == 0) return true;
    return false;
}

int Session::area_for(const UseOptions& o) {
    if (o.area == 0) return free_area();
    if (o.area > 0) return o.area;
    return selected_;
}

// Callers must clear the area first: storing over a cursor would skip the relation and file
// clean-up of close(). The reference stays valid because the map takes over the pointer, not the
// object.
Cursor& Session::open_in(int area, const QString& alias, std::shared_ptr<Table> t) {
    auto c = std::make_unique<Cursor>(this, area, alias, std::move(t));
    Cursor& ref = *c;
    areas_[area] = std::move(c);
    ref.go_top();
    return ref;
}

Cursor& Session::use(const QString& given, const UseOptions& o) {
    const QString path = table_path(given);
    QString alias = o.alias.trimmed().toUpper();
    if (alias.isEmpty()) alias = QFileInfo(path).completeBaseName().toUpper();
    const int area = area_for(o);
    // The area is emptied before the checks, so a table can be reopened in its own area without
    // counting as in use. If a later step throws, the area stays empty.
    if (Cursor* there = cursor(area)) close(there->area());
    std::shared_ptr<Table> t = table_for(path);
    if (t && !o.again) throw core::Error(core::err::file_in_use, QStringLiteral("Файл %1 уже открыт").arg(path));
    if (alias_taken(alias))
        throw core::Error(core::err::alias_in_use, QStringLiteral("Псевдоним %1 уже используется").arg(alias));
    bool opened = false;
    if (!t) {
        // The read_only option counts only here. With AGAIN the new cursor shares the Table as it
        // was first opened.
        t = std::make_shared<Table>();
        t->path = path;
        t->file = DbfFile::open(path, o.read_only ? DbfFile::Mode::ReadOnly : DbfFile::Mode::Shared);
        opened = true;
    }
    Cursor& c = open_in(area, alias, std::move(t));
    // Once for the opening of the file, not again for a second alias on it.
    if (opened && !c.file().damaged().isEmpty() && t_notice_held == 0 && damage_notice()) damage_notice()(c.file());
    return c;
}

void set_damage_notice(std::function<void(const DbfFile&)> notice) { damage_notice() = std::move(notice); }

DamageNoticeHeld::DamageNoticeHeld() { ++t_notice_held; }
DamageNoticeHeld::~DamageNoticeHeld() { --t_notice_held; }

// Unlike use(), adds ".dbf" even when a file of the bare name exists, and looks for an open table
// before clearing the area, so a table open in that very area also blocks the call.
Cursor& Session::create_table(const QString& given, const FieldList& fields, const UseOptions& o) {
    const QString mapped = core::resolve_path(given);
    const QString path = QFileInfo(mapped).suffix().isEmpty() ? mapped + QStringLiteral(".dbf") : mapped;
    if (table_for(path)) throw core::Error(core::err::file_in_use, QStringLiteral("Файл %1 уже открыт").arg(path));
    QString alias = o.alias.trimmed().toUpper();
    if (alias.isEmpty()) alias = QFileInfo(path).completeBaseName().toUpper();
    const int area = area_for(o);
    if (Cursor* there = cursor(area)) close(there->area());
    // Has to come before DbfFile::create, so that a clash of aliases leaves no new file behind.
    if (alias_taken(alias))
        throw core::Error(core::err::alias_in_use, QStringLiteral("Псевдоним %1 уже используется").arg(alias));
    auto t = std::make_shared<Table>();
    t->path = path;
    t->file = DbfFile::create(path, fields);
    return open_in(area, alias, std::move(t));
}

Cursor& Session::create_cursor(const QString& alias_in, const FieldList& fields) {
    const QString alias = alias_in.trimmed().toUpper();
    int area = 0;
    if (Cursor* same = cursor(alias)) {
        // The area number is taken before close() destroys the cursor that holds it.
        area = same->area();
        close(area);
    }
    if (area == 0) area = cursor(selected_) ? free_area() : selected_;
    auto t = std::make_shared<Table>();
    t->path = temp_folder() + QLatin1Char('/') + core::unique_name() + QStringLiteral(".dbf");
    t->file = DbfFile::create(t->path, fields);
    // Tells close() to delete the file along with its last cursor.
    t->temporary = true;
    return open_in(area, alias, std::move(t));
}

// An area with nothing open is ignored. The selected area does not change, even when it is the one
// closed.
void Session::close(int area) {
    auto it = areas_.find(area);
    if (it == areas_.end()) return;
    // The cursor leaves the map but stays alive, so the loop sees only the others while the alias
    // can still be read.
    std::unique_ptr<Cursor> c = std::move(it->second);
    areas_.erase(it);
    // Relations of other cursors into this alias end with it.
    for (auto& [n, other] : areas_) {
        auto& rel = other->relations_;
        rel.erase(std::remove_if(
                      rel.begin(), rel.end(),
                      [&](const Cursor::Relation& r) { return r.child.compare(c->alias(), Qt::CaseInsensitive) == 0; }),
                  rel.end());
    }
    // Holding the Table keeps it alive past its cursor. The cursor must be gone before users is
    // tested, and zero then means that no other alias shares the table.
    std::shared_ptr<Table> t = c->table();
    c.reset();
    if (t && t->users == 0 && t->temporary) {
        // The memo's path and presence are asked for while the file object exists; it is then
        // released before the files are removed.
        const QString memo = t->file->memo_path();
        const bool had_memo = t->file->has_memo();
        t->file.reset();
        QFile::remove(t->path);
        if (had_memo) QFile::remove(memo);
    }
}

// An alias that is not open is ignored, and a blank one closes the selected area, as cursor()
// reads it that way.
void Session::close(const QString& alias) {
    if (Cursor* c = cursor(alias)) close(c->area());
}

// Takes the first area afresh each time, because close() erases the entry and would invalidate an
// iterator.
void Session::close_all() {
    while (!areas_.empty()) close(areas_.begin()->first);
}

Session& session(int id) {
    auto& r = registry();
    auto it = r.find(id);
    if (it == r.end()) throw core::Error(core::err::function_args, QStringLiteral("Нет сеанса данных %1").arg(id));
    return *it->second;
}

// Overwrites the listed settings and leaves the others, collation among them. NEAR is off here,
// whereas the Session constructor turns it on, so session 1 and those from new_session start
// differently.
SessionSettings program_environment(SessionSettings from) {
    core::TextForms& f = from.forms;
    f.date_mark = core::TextForms::DateMark::German;
    f.century = true;
    f.decimals = 2;
    f.point = u'.';
    f.null_text = QStringLiteral(" ");
    from.ansi = true;
    from.exact = false;
    from.deleted = true;
    from.near = false;
    return from;
}

// Takes the lowest unused number: with sessions 1, 2 and 4 it is 3. The new session is not made
// current, so its settings need no apply().
Session& new_session() {
    auto& r = registry();
    int id = 1;
    while (r.count(id)) ++id;
    auto s = std::make_unique<Session>(id);
    s->edit_settings() = program_environment(s->settings());
    Session& ref = *s;
    r.emplace(id, std::move(s));
    return ref;
}

void release_session(int id) {
    auto& r = registry();
    auto it = r.find(id);
    if (it == r.end()) return;
    if (id == 1) {
        it->second->close_all();
        return;
    }
    // Must come before the erase, or the current number would name a session that no longer
    // exists. Erasing destroys the session, which closes its tables.
    if (current_id() == id) session(1).make_current();
    r.erase(it);
}

std::vector<int> sessions() {
    std::vector<int> out;
    for (const auto& [n, s] : registry()) out.push_back(n);
    return out;
}

Session& current_session() { return session(current_id()); }

void set_current_session(int id) { session(id).make_current(); }

}  // namespace tables
