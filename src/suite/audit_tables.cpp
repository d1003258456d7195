#include "suite/audit_tables.h"

#include "core/file_replace.h"
#include "core/paths.h"
#include "tables/dbf_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace suite {

namespace {

tables::FieldSpec c(const char* name, int width) { return {QLatin1String(name), 'C', width, 0}; }
tables::FieldSpec n(const char* name, int width, int dec = 0) { return {QLatin1String(name), 'N', width, dec}; }
tables::FieldSpec typed(const char* name, char type) { return {QLatin1String(name), type, 0, 0}; }

}  // namespace

tables::FieldList t_trud_fields() {
    // A node's key is cod followed by "_"; pcod lists the path of cods ",15,42".
    tables::FieldList f = {
        n("cod", 10),         n("parent", 10),     c("pcod", 254),      c("razd", 50),   c("name", 254),
        c("typ", 1),          c("priz", 1),        c("tabl_str", 254),  c("file2", 254), typed("created", 'T'),
        typed("folder", 'L'), n("svk", 1),         n("suhn", 1),        n("nsuh", 1),    n("dok", 1),
        n("pismo", 1),        n("zakl", 1),        n("s10", 1),         n("s8", 1),      n("s5", 1),
        n("s2", 1),           typed("resul", 'M'), typed("titul", 'M'), n("str", 1),     n("nnoy", 1),
    };
    return f;
}

tables::FieldList reestr_fields() {
    tables::FieldList f = {
        n("rnum", 10),       n("num", 10),        c("fname", 254),     n("parent", 10),     n("cod", 10),
        n("nstr", 10),       n("pstr", 10),       n("dstr", 10),       typed("sname", 'M'), c("sfile", 254),
        typed("sdate", 'D'), typed("stime", 'T'), n("sp", 10),         c("sproc", 254),     n("k2", 1),
        n("k5", 1),          n("k8", 1),          n("nnoy", 1),        n("dok", 1),         n("svk", 1),
        n("vib", 1),         n("s9", 1),          n("s12", 1),         n("s19", 1),         n("s20", 1),
        n("pismo", 1),       n("str", 1),         typed("ctext", 'M'), c("file", 254),      c("sfile2", 254),
        typed("nar", 'M'),
    };
    return f;
}

tables::FieldList t_trud2_fields() { return t_trud_fields(); }

tables::FieldList t_proc_fields() {
    tables::FieldList f = {
        c("alias", 254),        typed("proc", 'M'),  c("cod", 20),       typed("text", 'M'),
        typed("fullpath", 'M'), typed("sdate", 'D'), c("stime", 30),     c("razd", 50),
        c("form", 50),          typed("audit", 'M'), n("second", 12, 3),
    };
    return f;
}

QStringList audit_table_names() {
    return {QStringLiteral("t_trud"), QStringLiteral("reestr"), QStringLiteral("t_trud2"), QStringLiteral("t_proc")};
}

namespace {

// Holds the folder's lock while the tables are made, so two programs starting
// on one new working folder at once do not make the same table twice.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// The table is made under a temporary name and renamed into place, memo file
// first: a table that could not be written whole (a full disk) leaves nothing
// behind, and the next start simply makes it again.
void create_whole(const QString& path, const tables::FieldList& fields) {
    const QString tmp = core::temporary_sibling(path.chopped(4), QStringLiteral(".dbf"));
    QString tmp_memo;
    try {
        std::shared_ptr<tables::DbfFile> f = tables::DbfFile::create(tmp, fields);
        if (f->has_memo()) tmp_memo = f->memo_path();
        f.reset();  // closed before it moves
        if (!tmp_memo.isEmpty()) {
            // A memo file without its table is what a failed earlier start left.
            core::rename_over(tmp_memo, path.chopped(4) + QStringLiteral(".fpt"));
            tmp_memo.clear();
        }
        if (!core::rename_new(tmp, path)) QFile::remove(tmp);  // made meanwhile by another program
    } catch (...) {
        QFile::remove(tmp);
        if (tmp_memo.isEmpty()) tmp_memo = tmp.chopped(4) + QStringLiteral(".fpt");
        QFile::remove(tmp_memo);
        throw;
    }
}

}  // namespace

namespace {

bool create_one(const QString& folder, const QString& name) {
    const QString path = folder + name + QStringLiteral(".dbf");
    if (core::file_exists(path)) return false;
    tables::FieldList fields = name == QLatin1String("t_trud")    ? t_trud_fields()
                               : name == QLatin1String("reestr")  ? reestr_fields()
                               : name == QLatin1String("t_trud2") ? t_trud2_fields()
                                                                  : t_proc_fields();
    create_whole(path, fields);
    return true;
}

}  // namespace

QStringList create_audit_tables(const QString& workdir) {
    const QString folder = core::folder_path(workdir);
    QStringList made;
    FolderLock lock(folder);
    for (const QString& name : audit_table_names())
        if (create_one(folder, name)) made << name;
    return made;
}

bool create_audit_table(const QString& workdir, const QString& name) {
    const QString folder = core::folder_path(workdir);
    FolderLock lock(folder);
    return create_one(folder, name);
}

}  // namespace suite
