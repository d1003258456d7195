#include "report/listeners/ctrl_listener.h"

#include "core/conv.h"
#include "core/error.h"
#include "core/unique_name.h"
#include "report/frx_style.h"
#include "report/report_expression.h"
#include "report/report_run.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <algorithm>

namespace reports {

namespace {

// A cursor of the current session, when open.
tables::Cursor* open_cursor(const QString& alias) {
    if (alias.isEmpty()) return nullptr;
    return tables::current_session().cursor(alias);
}

// The object the unique id names keeps the engine's size, though its handler still claims its drawing.
const QString unsized_object = QStringLiteral("_3GB0S5O4O");

}  // namespace

CtrlListener::CtrlListener(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("CtrlListener"));
    listener_type = report::ListenerType::preview;
}

// The work tables go with the listener, whoever releases it and however
// the report ended (closed, failed or stopped).
CtrlListener::~CtrlListener() {
    try {
        close_work_tables();
    } catch (...) {}
}

void CtrlListener::close_work_tables() {
    const std::vector<int> open = tables::sessions();
    if (work_session_ == 0 || std::find(open.begin(), open.end(), work_session_) == open.end()) return;
    tables::Session& s = tables::session(work_session_);
    for (const QString& alias : {coutputalias, cfrxalias})
        if (!alias.isEmpty() && s.used(alias)) s.close(alias);
}

void CtrlListener::setListenertype(int type) {
    listener_type = type == 0   ? report::ListenerType::printer
                    : type == 3 ? report::ListenerType::no_pages
                                : report::ListenerType::preview;
}

void CtrlListener::initblobimage(const QString& field) {
    picblobfld = field.trimmed();
    blob_ = QImage();
}

const CtrlListener::Item* CtrlListener::item(int frxrecno) const {
    if (frxrecno < 1 || frxrecno > static_cast<int>(ofrx_.size())) return nullptr;
    return &ofrx_[static_cast<size_t>(frxrecno - 1)];
}

void CtrlListener::before_report(report::ReportRun& run) {
    ofrx_.clear();
    const auto& records = run.definition().records();
    int count = 0;
    for (const auto& r : records) count = qMax(count, r.recno);
    ofrx_.resize(static_cast<size_t>(count));
    for (const auto& r : records) {
        Item& it = ofrx_[static_cast<size_t>(r.recno - 1)];
        it.record = r;
        // Only the built-in classes: a name from the style that is not one of them gives no handler.
        const report::HandlerNode node = report::handler_node(r.style);
        if (node.class_name.isEmpty()) continue;
        it.oHandler = make_object_handler(node.class_name, r, node);
        const QString problem = QStringLiteral("unknown handler class '%1'").arg(node.class_name);
        if (!it.oHandler && !problems_.contains(problem)) problems_ << problem;
    }
    if (nindex == 0) {
        nindex = 1;
        make_cursors(run);
    }
}

void CtrlListener::make_cursors(report::ReportRun& run) {
    tables::Session& s = tables::current_session();
    work_session_ = s.id();
    const int selected = s.selected_area();
    coutputalias = core::unique_name().replace(u' ', u'_');
    cfrxalias = core::unique_name().replace(u' ', u'_');
    // The copy of the definition, read-write, every record of the first run.
    auto& frx = s.create_cursor(cfrxalias, report::frx_fields());
    const auto& fields = report::frx_fields();
    for (const auto& r : run.definition().records()) {
        std::vector<core::Value> values(fields.size());
        for (size_t i = 0; i < fields.size() && i < r.values.size(); ++i) values[i] = r.values[i];
        frx.append(values);
    }
    frx.go_top();
    tables::FieldList out = {
        {QStringLiteral("frxrecno"), 'I'}, {QStringLiteral("dbfrecno"), 'I'}, {QStringLiteral("left"), 'I'},
        {QStringLiteral("top"), 'I'},      {QStringLiteral("width"), 'I'},    {QStringLiteral("height"), 'I'},
        {QStringLiteral("conttype"), 'I'}, {QStringLiteral("contents"), 'M'}, {QStringLiteral("uncontents"), 'M'},
        {QStringLiteral("page"), 'I'},     {QStringLiteral("frxindex"), 'I'}, {QStringLiteral("dynamics"), 'I'},
        {QStringLiteral("rotate"), 'I'}};
    out[8].binary = true;  // UTF-16 bytes as they are
    auto& c = s.create_cursor(coutputalias, out);
    // Its rows are held in memory (it is never written back): a page shown
    // records its hundreds of objects without a write to disk for each.
    c.set_buffering(tables::buffering::table);
    c.index_on(QStringLiteral("page"), QStringLiteral("page"));
    c.index_on(QStringLiteral("frxindex"), QStringLiteral("frxindex"));
    c.set_order(QString());  // readers see the rows in render order
    if (s.used(QStringLiteral("plan2")))
        s.select(QStringLiteral("plan2"));
    else if (selected > 0)
        s.select(selected);
}

void CtrlListener::before_band(report::ReportRun&, const report::BandEvent& event) {
    if (event.band != report::band_detail || picblobfld.isEmpty()) return;
    blob_ = QImage();
    try {
        report::ReportExpression e(picblobfld);
        tables::Session& s = tables::current_session();
        const core::Value v = e.value(&s, s.selected(), {});
        const QByteArray bytes = v.kind() == core::Value::Kind::Binary ? v.as_bytes() : v.as_string().toLatin1();
        if (!bytes.trimmed().isEmpty()) blob_.loadFromData(bytes);
    } catch (const core::Error&) {
        // A table without the field shows no picture.
    }
}

bool CtrlListener::evaluate_size(report::ReportRun& run, const report::SizeRequest& request,
                                 report::SizeAnswer& answer) {
    const Item* it = item(request.frxrecno);
    if (!it || !it->oHandler || it->record.uniqueid == unsized_object) return false;
    return it->oHandler->handleobjectsize(run, request, answer);
}

bool CtrlListener::render(report::ReportRun& run, const report::RenderedObject& object, QPainter*) {
    const Item* it = item(object.frxrecno);
    const bool suppress = it && it->oHandler && it->oHandler->handlerender(run, object);
    // A page laid out again is not recorded again.
    if (lstoredata && run.page_first_time()) {
        try {
            storefrxdata(run, object);
        } catch (const core::Error&) {
            // Recording errors are passed over; the object is still drawn.
        }
    }
    return suppress;
}

report::ObjectDrawing CtrlListener::drawing(report::ReportRun&, const report::RenderedObject& object) {
    const Item* it = item(object.frxrecno);
    if (!it || !it->oHandler) return {};
    return it->oHandler->drawing(object);
}

bool CtrlListener::picture(report::ReportRun&, const report::FrxRecord& record, QImage& image) {
    if (picblobfld.isEmpty() || record.offset != report::picture_field) return false;
    const QString named = record.name.trimmed().isEmpty() ? record.expr.trimmed() : record.name.trimmed();
    // "PLAN2.PIC" is bound; the record may name it with or without the alias.
    const QString field = picblobfld.section(u'.', -1);
    if (named.compare(picblobfld, Qt::CaseInsensitive) != 0 && named.compare(field, Qt::CaseInsensitive) != 0)
        return false;
    image = blob_;
    return true;
}

void CtrlListener::after_report(report::ReportRun&) { ofrx_.clear(); }

void CtrlListener::storefrxdata(report::ReportRun& run, const report::RenderedObject& o) {
    tables::Cursor* out = open_cursor(coutputalias);
    if (!out) return;
    tables::Session& s = tables::current_session();
    tables::Cursor* plan2 = s.cursor(QStringLiteral("plan2"));
    tables::Cursor* main = plan2 ? plan2 : s.cursor(s.selected_area());
    if (main == out) main = nullptr;
    cmainalias = main ? main->alias() : QString();
    const qint64 dbfrecno = main && !main->eof() ? main->recno() : 1;

    QString contents;
    int rotate = 0;
    int dynamics = 0;
    if (const Item* it = item(o.frxrecno)) dynamics = getdynamicsfromfrx(*it, contents, rotate);
    // The object's own text (the replaced one when a contents entry applied),
    // so that a find frames the cell that holds the text; boxes and rules
    // have none. The row's whole text on every object would frame the row's
    // first object for a hit in any of its cells.
    if (dynamics == 0) contents = o.kind == report::ObjectKind::text ? o.contents : QString();
    QString uncontents;
    if (!contents.isEmpty()) {
        // As UTF-16 (two bytes a character).
        const QByteArray utf16(reinterpret_cast<const char*>(contents.utf16()), contents.size() * 2);
        uncontents = QString::fromLatin1(utf16);
    }
    out->append({core::Value::integer(o.frxrecno), core::Value::integer(dbfrecno), core::Value::integer(qRound(o.left)),
                 core::Value::integer(qRound(o.top)), core::Value::integer(qRound(o.width)),
                 core::Value::integer(qRound(o.height)), core::Value::integer(o.conttype), core::Value::memo(contents),
                 core::Value::memo(uncontents), core::Value::integer(run.current_page()),
                 core::Value::integer(nfrxindex), core::Value::integer(dynamics), core::Value::integer(rotate)});
    if (plan2) s.select(QStringLiteral("plan2"));
}

int CtrlListener::getdynamicsfromfrx(const Item& it, QString& contents, int& rotate) {
    contents.clear();
    rotate = 0;
    const QString& style = it.record.style;
    if (!style.contains(QLatin1String("name="), Qt::CaseInsensitive)) return 0;
    tables::Session& s = tables::current_session();
    for (int n = 1;; ++n) {
        const report::DynamicEntry e = report::dynamic_entry(style, n);
        if (e.kind.isEmpty()) return 0;
        if (e.kind == QLatin1String("ROTATE")) {
            rotate = static_cast<int>(core::val(e.execute));
            continue;
        }
        const QString condition = report::unescape_style_text(e.execwhen);
        bool applies = false;
        if (!condition.trimmed().isEmpty()) {
            try {
                const core::Value v = report::ReportExpression(condition).value(&s, s.selected(), {});
                applies = v.kind() == core::Value::Kind::Logical && v.as_bool();
            } catch (const core::Error&) {
                applies = false;
            }
        }
        if (e.kind.startsWith(QLatin1String("EVALUATECONTENTS")) && applies) {
            if (!e.script.isEmpty()) {
                const QString script = report::unescape_style_text(e.script);
                try {
                    contents = core::transform(report::ReportExpression(script).value(&s, s.selected(), {}));
                } catch (const core::Error&) {
                    contents = script;  // a failing expression leaves its own text
                }
            }
            return n;
        }
    }
}

void CtrlListener::Destroy() {
    tables::Session& s = tables::current_session();
    for (const QString& alias : {coutputalias, cfrxalias, QStringLiteral("plan2")})
        if (!alias.isEmpty() && s.used(alias)) s.close(alias);
    ofrx_.clear();
}

}  // namespace reports
