/*
 * Builds the widgets of the preview's toolbar and ties them to an ExtensionHandler. The buttons
 * take name, size and picture from the cmdreport base; a click then runs one handler command
 * through ui::guard, except that cmdsave only opens the popup of its cmbsave, whose choice reaches
 * dosave. The copies spinner and the printer list know no handler object: they exchange plain
 * settings through the static gp_int and gp_set. Initial values are put in before the change
 * signals are connected, so building the toolbar writes no setting back.
 */
#include "report/extension/preview_controls.h"

#include "report/extension/extension_handler.h"
#include "report/printer_service.h"
#include "ui/graphics.h"
#include "ui/guard.h"

#include <QEnterEvent>
#include <QFontMetrics>

namespace reports {

namespace {

int button_size() {
    // Zero or a negative setting counts as not set and gives 22, so the fixed sizes derived from
    // it stay positive.
    const int s = ExtensionHandler::gp_int(QStringLiteral("_nbtsize"));
    return s > 0 ? s : 22;
}

}  // namespace

// The handler is kept as a bare pointer and not owned. The size is fixed here from the setting of
// the moment, so a later change of _nbtsize does not reach a button already built.
cmdreport::cmdreport(ExtensionHandler* handler, const QString& name, const QString& picture, QWidget* parent)
    : QToolButton(parent), handler_(handler) {
    setObjectName(name);
    setAccessibleDescription(name);
    setAutoRaise(true);  // hot-tracking look
    const int s = button_size();
    setFixedSize(s + 2, s);
    set_picture(picture);
}

// Shows the icon when it loads, else a sign found by the file's stem. picture_ keeps the requested
// name either way, so picture() reports it even when no icon was found.
void cmdreport::set_picture(const QString& file) {
    picture_ = file;
    const QIcon icon = ui::graphic(file);
    setIcon(icon);
    if (!icon.isNull()) {
        setText(QString());
        return;
    }
    // No picture of that name: a short sign, so the button is never blank.
    static const QList<QPair<QString, QString>> signs = {
        {"pr_gotopage", "№"},    {"pr_locate", "▦"},     {"pr_printpref", "⎙"}, {"pr_print", "⎙"}, {"pr_close", "✕"},
        {"pr_searchagain", "»"}, {"pr_searchback", "«"}, {"pr_search", "?"},    {"pr_save", "↓"},  {"pr_mail", "@"},
    };
    // Folder and extension are dropped and case is levelled, so pr_SearchAgain.bmp becomes
    // pr_searchagain before the comparison.
    const QString stem = file.section(u'/', -1).section(u'.', 0, 0).toLower();
    // The first matching prefix wins, so longer names must stand before their own beginnings in
    // the list: with pr_search ahead of pr_searchagain, the find-next button would show the plain
    // search sign. The same holds for pr_printpref and pr_print. A stem that matches nothing
    // leaves the text empty.
    for (const auto& [prefix, sign] : signs)
        if (stem.startsWith(prefix)) {
            setText(sign);
            return;
        }
    setText(QString());
}

cmdgotoex::cmdgotoex(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdGoto1"), QStringLiteral("pr_gotopage.bmp"), parent) {
    // The handler is also the context object of the connection, so Qt drops the connection when
    // the handler is destroyed and the captured pointer is not used after that. The other command
    // buttons below follow the same pattern.
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->actiongotopage(); }));
}

cmdproof::cmdproof(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdProof1"), QStringLiteral("pr_Locate.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->doproof(); }));
}

cmdprinterprops::cmdprinterprops(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdPrinterProps1"), QStringLiteral("pr_PrintPref.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->docustomprint(); }));
}

cmdexit::cmdexit(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdExit1"), QStringLiteral("pr_close.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] {
                // The window is hidden first, so it is gone from the screen while the rest runs.
                // The run object's steps need a helper and are skipped without one; actionclose
                // runs in both cases and comes last.
                if (h->previewform) h->previewform->hide();
                if (ExtensionHandler::helper()) {
                    ExtensionHandler::gp_set(QStringLiteral("lprinted"), core::Value::logical(false));
                    ExtensionHandler::gp_call(QStringLiteral("CloseSheets"));
                }
                h->actionclose();
            }));
}

// Swaps in the handler's second close picture while the pointer is over the button; leaveEvent
// puts the first one back. Both names are read at each event, so a change on the handler shows at
// the next pass of the pointer.
void cmdexit::enterEvent(QEnterEvent* e) {
    set_picture(handler_->imgbtn_close2);
    cmdreport::enterEvent(e);
}

void cmdexit::leaveEvent(QEvent* e) {
    set_picture(handler_->imgbtn_close);
    cmdreport::leaveEvent(e);
}

cmdsearch::cmdsearch(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdsearch1"), QStringLiteral("pr_Search.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->dosearch(); }));
}

cmdsearchagain::cmdsearchagain(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdsearchagain1"), QStringLiteral("pr_SearchAgain.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->dosearchagain(); }));
}

cmdsearchback::cmdsearchback(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdsearchback1"), QStringLiteral("pr_SearchBack.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->dosearchback(); }));
}

cmdemail::cmdemail(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdEmail1"), QStringLiteral("pr_Mail.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->dosendemail(); }));
}

cmdprintex::cmdprintex(ExtensionHandler* h, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdPrintEx1"), QStringLiteral("pr_Print.bmp"), parent) {
    connect(this, &QToolButton::clicked, h, ui::guard([h] { h->actionprintex(); }));
}

spncopies::spncopies(QWidget* parent) : QSpinBox(parent) {
    setObjectName(QStringLiteral("spncopies1"));
    setAccessibleDescription(objectName());
    setRange(1, 99);  // typed values outside are refused by the spinner itself
    setSingleStep(1);
    setFixedSize(42, 22);
    const int copies = ExtensionHandler::gp_int(QStringLiteral("ncopies"));
    // A missing or zero setting shows as 1, and setValue holds larger ones to the range, so 150
    // shows as 99. This comes before the connect below, so it does not write to ncopies.
    setValue(copies < 1 ? 1 : copies);
    connect(this, &QSpinBox::valueChanged, this, [](int v) {
        if (ExtensionHandler::helper()) ExtensionHandler::gp_set(QStringLiteral("ncopies"), core::Value::integer(v));
    });
}

lblcopies::lblcopies(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblcopies1"));
    setAccessibleDescription(objectName());
    move(0, 2);
}

cntcopies::cntcopies(int button_size, QWidget* parent)
    : QWidget(parent), size_(button_size), spin_(new spncopies(this)), label_(new lblcopies(this)) {
    setObjectName(QStringLiteral("cntCopies1"));
    setAccessibleDescription(objectName());
    // A provisional size only; adjustcontrols sets the final one once caption and font are known.
    resize(30, 23);
}

// Places label and spinner from the caption's measured width, so call it again after a change of
// font or language. With a caption 40 wide and a size of 22, the spinner is 19 high, stands at x
// 44 and y 1, and the group becomes 86 wide, ending at the spinner's right edge.
void cntcopies::adjustcontrols() {
    const QString caption = ExtensionHandler::loc(QStringLiteral("COPIES"));
    label_->setText(caption);
    label_->adjustSize();
    label_->setToolTip(caption);
    spin_->setToolTip(caption);
    setToolTip(caption);
    const int w = QFontMetrics(label_->font()).horizontalAdvance(caption);
    label_->move(2, (size_ - label_->height()) / 2);
    int spin_width = 42;
    if (spin_->font().pointSizeF() > 10) spin_width += 4;
    spin_->setFixedSize(spin_width, qMax(1, size_ - 3));
    spin_->move(w + 4, (size_ - spin_->height()) / 2);
    setFixedSize(w + 2 + spin_width + 2, size_);
}

cntsearch::cntsearch(ExtensionHandler* h, int s, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cntSearch1"));
    setAccessibleDescription(objectName());
    auto* find = new cmdsearch(h, this);
    auto* again = new cmdsearchagain(h, this);
    auto* back = new cmdsearchback(h, this);
    find->move(0, 0);
    back->move(s + 1, 0);
    again->move(2 * s + 2, 0);
    setFixedSize(s + 2, s);
}

cmbsave::cmbsave(ExtensionHandler* h, QWidget* parent) : QComboBox(parent), handler_(h) {
    setObjectName(QStringLiteral("cmbSave1"));
    setAccessibleDescription(objectName());
    // The list itself takes only one pixel on the toolbar; the user meets it as the popup that
    // cmdsave opens.
    setFixedSize(1, 1);
    const struct {
        const char* key;
        int type;
    } rows[] = {{"SAVEASIMAG", 1}, {"SAVEASPDF", 2}, {"SAVEASHTML", 3}, {"SAVEASRTF", 4},
                {"SAVEASXLS", 5},  {"SAVEASTXT", 6}, {"SAVEASHTML", 8}};
    // The type number travels as item data because it is not the row number: the last row, 6,
    // carries type 8, under the same caption as type 3.
    for (const auto& r : rows) addItem(ExtensionHandler::loc(QLatin1String(r.key)), r.type);
    setCurrentIndex(-1);
    // The activated signal comes only from a user's choice, so the setCurrentIndex calls in this
    // class and in cmdsave do not start a save.
    connect(this, &QComboBox::activated, this, ui::guard([this](int row) { choose(row); }));
}

void cmbsave::choose(int row) {
    if (row < 0 || row >= count()) return;
    nindex = itemData(row).toInt();
    // Clearing the selection leaves the list without a current row, ready for the next opening.
    // The type is already held in nindex.
    setCurrentIndex(-1);
    handler_->dosave(nindex);
}

cmdsave::cmdsave(ExtensionHandler* h, cmbsave* list, QWidget* parent)
    : cmdreport(h, QStringLiteral("cmdSave1"), QStringLiteral("pr_Save.bmp"), parent), list_(list) {
    connect(this, &QToolButton::clicked, this, [this] {
        // Selection and type are reset before the popup opens, so nindex stays 0 when the user
        // closes it without choosing. The list is a bare pointer and must live as long as the
        // button can be clicked.
        list_->setCurrentIndex(-1);
        list_->nindex = 0;
        list_->setFocus();
        list_->showPopup();
    });
}

cmbprinters::cmbprinters(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("cmbPrinters1"));
    setAccessibleDescription(objectName());
    setFixedWidth(200);
    const report::PrinterService& service = report::printer_service();
    const QString def = service.default_printer();
    const QStringList all = service.printers();
    auto same = [](const QString& a, const QString& b) {
        return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    // Names are shown and handed back whole, network names with their backslashes.
    for (const QString& p : all)
        if (same(p, def)) {
            addItem(p);
            break;
        }
    for (const QString& p : all)
        if (!same(p, def)) addItem(p);
    if (count() > 0) setCurrentIndex(0);
    _coriginalprinter = def;
    connect(this, &QComboBox::activated, this, ui::guard([this](int row) { choose(row); }));
}

void cmbprinters::choose(int row) {
    if (row < 0 || row >= count()) return;
    const QString value = itemText(row);
    if (value.trimmed().compare(_coriginalprinter.trimmed(), Qt::CaseInsensitive) != 0)
        ExtensionHandler::gp_set(QStringLiteral("cprintername"), core::Value::text(value));
}

}  // namespace reports
