#include "suite/audit_tables.h"

#include "core/paths.h"
#include "tables/dbf_file.h"

#include <QFileInfo>

namespace suite {

namespace {

tables::FieldSpec c(const char* name, int width) { return {QLatin1String(name), 'C', width, 0}; }
tables::FieldSpec n(const char* name, int width, int dec = 0) { return {QLatin1String(name), 'N', width, dec}; }
tables::FieldSpec typed(const char* name, char type) { return {QLatin1String(name), type, 0, 0}; }

}  // namespace

tables::FieldList t_trud_fields() {
    // A node's key is cod followed by "_"; pcod lists the path of cods ",15,42".
    tables::FieldList f = {
        n("cod", 10),       n("parent", 10),     c("pcod", 254),   c("razd", 50),
        c("name", 254),     c("typ", 1),         c("priz", 1),     c("tabl_str", 254),
        c("file2", 254),    typed("created", 'T'), typed("folder", 'L'),
        n("svk", 1),        n("suhn", 1),        n("nsuh", 1),     n("dok", 1),
        n("pismo", 1),      n("zakl", 1),        n("s10", 1),      n("s8", 1),
        n("s5", 1),         n("s2", 1),          typed("resul", 'M'), typed("titul", 'M'),
        n("str", 1),        n("nnoy", 1),
    };
    return f;
}

tables::FieldList reestr_fields() {
    tables::FieldList f = {
        n("rnum", 10),   n("num", 10),     c("fname", 254),  n("parent", 10),  n("cod", 10),
        n("nstr", 10),   n("pstr", 10),    n("dstr", 10),    typed("sname", 'M'), c("sfile", 254),
        typed("sdate", 'D'), typed("stime", 'T'), n("sp", 10), c("sproc", 254),
        n("k2", 1),      n("k5", 1),       n("k8", 1),       n("nnoy", 1),     n("dok", 1),
        n("svk", 1),     n("vib", 1),      n("s9", 1),       n("s12", 1),      n("s19", 1),
        n("s20", 1),     n("pismo", 1),    n("str", 1),      typed("ctext", 'M'),
        c("file", 254),  c("sfile2", 254), typed("nar", 'M'),
    };
    return f;
}

tables::FieldList t_trud2_fields() { return t_trud_fields(); }

tables::FieldList t_proc_fields() {
    tables::FieldList f = {
        c("alias", 254),     typed("proc", 'M'), c("cod", 20),       typed("text", 'M'),
        typed("fullpath", 'M'), typed("sdate", 'D'), c("stime", 30), c("razd", 50),
        c("form", 50),       typed("audit", 'M'), n("second", 12, 3),
    };
    return f;
}

QStringList audit_table_names() {
    return {QStringLiteral("t_trud"), QStringLiteral("reestr"), QStringLiteral("t_trud2"), QStringLiteral("t_proc")};
}

QStringList create_audit_tables(const QString& workdir) {
    const QString folder = core::folder_path(workdir);
    QStringList made;
    for (const QString& name : audit_table_names()) {
        const QString path = folder + name + QStringLiteral(".dbf");
        if (core::file_exists(path)) continue;
        tables::FieldList fields = name == QLatin1String("t_trud")    ? t_trud_fields()
                                   : name == QLatin1String("reestr")  ? reestr_fields()
                                   : name == QLatin1String("t_trud2") ? t_trud2_fields()
                                                                      : t_proc_fields();
        tables::DbfFile::create(path, fields);
        made << name;
    }
    return made;
}

}  // namespace suite
