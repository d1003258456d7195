/*
 * Runs the window in which a user writes an HTML mail, attaches files and either sends it over
 * SMTP or hands it to the desktop's mail program as an .eml file. Init fills the fields from the
 * settings provider, and both ways out build their message through fill_message, which joins the
 * window's fields with the server and sender of the settings. After an SMTP send the order is
 * fixed: the log row, the remembered addresses, then lSent, which the mail step reads when the
 * window closes. The address book and log cursors belong to data session a2 and are closed in
 * Destroy, while the completion list and the settings file are handled in short-lived sessions of
 * their own.
 */
#include "report/mail/pr_sendmail2.h"

#include "core/cancel.h"
#include "core/clock.h"
#include "core/codepage.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/unique_name.h"
#include "core/vars.h"
#include "report/mail/cdo2000.h"
#include "report/mail/email_defaults.h"
#include "report/common/frmreport.h"
#include "report/mail/mail_step.h"
#include "report/mail/pr_adressbook.h"
#include "shell/errorhan.h"
#include "suite/hand_over_names.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "tables/settings.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/members.h"
#include "ui/prompts.h"
#include "ui/shortcut_menu.h"

#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>
#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

namespace reports {

namespace {

// A static inside a function is made on first use, so it is ready whatever the order in which
// static objects are set up. While it is empty, cmdMailProgram_Click falls back to xdg-open.
pr_sendmail2::MailProgramRunner& mail_runner() {
    static pr_sendmail2::MailProgramRunner r;
    return r;
}

// Empty until set_file_chooser fills it. From then on the file dialogs of this window are replaced
// by a call to it, with a word for the purpose ("attach", "open", "save" or "picture") and a
// starting name, which is empty except when saving.
pr_sendmail2::FileChooser& chooser() {
    static pr_sendmail2::FileChooser c;
    return c;
}

// A variable that does not exist and one that holds something other than text both give an empty
// string, so callers treat the two alike.
QString var_text(const QString& name) {
    if (!core::vars().exists(name)) return {};
    const core::Value v = core::vars().get(name);
    return v.is_text() ? v.as_string() : QString();
}

// Gives the cursor already open under the alias, else opens the file, else creates it. fields
// counts just for a new file; an existing one keeps its own layout. A cursor opened here gets
// table buffering, so appended rows wait for table_update, as in write_log_row. A core::Error
// becomes a null pointer, which callers must test.
tables::Cursor* open_mail_table(tables::Session& s, const QString& alias, const QString& file,
                                const tables::FieldList& fields) {
    if (tables::Cursor* c = s.cursor(alias)) return c;
    const QString path = pr_sendmail2::system_folder() + file + QStringLiteral(".dbf");
    try {
        tables::Cursor& c = QFileInfo::exists(path) ? s.use(path, {.alias = alias, .area = 0})
                                                    : s.create_table(path, fields, {.alias = alias, .area = 0});
        c.set_buffering(tables::buffering::table);
        return &c;
    } catch (const core::Error&) {
        return nullptr;
    }
}

// The run's settings object: the active report run, else the provider.
QObject* mail_settings() {
    // A report run in progress comes first, so a message written from within it goes by that run's
    // server and sender.
    if (QObject* h = active_preview_helper()) return h;
    return email_defaults();
}

// A null object and a failed read both give the fallback, so callers can read a setting in one
// expression without handling errors. The fallback thereby also sets the default for each setting
// read this way.
core::Value member_or(QObject* o, const char* name, const core::Value& fallback) {
    if (!o) return fallback;
    try {
        return ui::get_member(o, QLatin1String(name));
    } catch (const core::Error&) {
        return fallback;
    }
}

// The addresses typed in the To box before, with how often each was sent to.
QString completion_store() { return pr_sendmail2::system_folder() + QStringLiteral("PellixPreviewer_Emails.dbf"); }

}  // namespace

// Lists the stored addresses with the most used first. The store is opened read-only, under a
// unique alias and in a session of its own, so no cursor of the window is moved or closed by it.
QStringList pr_sendmail2::used_addresses() {
    std::vector<std::pair<double, QString>> list;
    if (!QFileInfo::exists(completion_store())) return {};
    tables::Session& s = tables::new_session();
    try {
        tables::Cursor& c = s.use(completion_store(), {.alias = core::unique_name(), .area = 0, .read_only = true});
        for (c.go_top(); !c.eof(); c.skip())
            list.emplace_back(c.value(QStringLiteral("USES")).as_double(),
                              c.value(QStringLiteral("EMAIL")).as_string().trimmed());
    } catch (const core::Error&) {
        list.clear();  // an unreadable store offers nothing
    }
    tables::release_session(s.id());
    // The sort is stable, so equal counts keep their order in the file: a, b, c with 3, 5, 3 uses
    // come out as b, a, c.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& [uses, address] : list)
        if (!address.isEmpty()) out << address;
    return out;
}

// Raises the count of each address by one, or appends it with a count of 1. The comparison ignores
// letter case, so two spellings that differ in case share a row, which keeps the spelling stored
// first.
void pr_sendmail2::remember_addresses(const QStringList& addresses) {
    tables::Session& s = tables::new_session();
    try {
        const QString path = completion_store();
        tables::Cursor& c = QFileInfo::exists(path) ? s.use(path, {.alias = core::unique_name(), .area = 0})
                                                    : s.create_table(path, {{"EMAIL", 'C', 254}, {"USES", 'N', 10}},
                                                                     {.alias = core::unique_name(), .area = 0});
        for (const QString& a : addresses) {
            bool found = false;
            // The loop still does one skip after a match, so the count has to be changed inside
            // the body, while the cursor stands on the row found.
            for (c.go_top(); !c.eof() && !found; c.skip())
                if (c.value(QStringLiteral("EMAIL")).as_string().trimmed().compare(a, Qt::CaseInsensitive) == 0) {
                    c.replace(QStringLiteral("USES"),
                              core::Value::number(c.value(QStringLiteral("USES")).as_double() + 1, 10, 0));
                    found = true;
                }
            if (!found) c.append({core::Value::text(a), core::Value::number(1, 10, 0)});
        }
    } catch (const core::Error&) {
        // the completion store is a convenience: a failure loses no mail
    }
    // Reached after success and after a caught core::Error alike, so the session does not outlive
    // the call.
    tables::release_session(s.id());
}

// The index is built and the order set on each call, also when the cursor was open already, so a
// caller gets the rows in NUM order whatever order was set before.
tables::Cursor* open_address_book(tables::Session& s) {
    tables::Cursor* c = open_mail_table(s, QStringLiteral("C_AdressBook"), QStringLiteral("email"),
                                        {{"NUM", 'N', 10}, {"EMAIL", 'C', 100}, {"NAME", 'C', 100}});
    if (c) {
        try {
            c->index_on(QStringLiteral("NUM"), QStringLiteral("NUM"));
            c->set_order(QStringLiteral("NUM"));
        } catch (const core::Error&) {
            // an address book without NUM is shown in its stored order
        }
    }
    return c;
}

// This layout applies when the log is created; write_log_row fills each of these fields, so a
// field added here needs a value there.
tables::Cursor* open_mail_log(tables::Session& s) {
    return open_mail_table(s, QStringLiteral("C_Postemail"), QStringLiteral("postemail"),
                           {{"NUM", 'N', 10},
                            {"PARENT", 'C', 10},
                            {"EMAIL", 'C', 254},
                            {"THEMA", 'C', 254},
                            {"POST", 'M'},
                            {"DATE", 'D'},
                            {"TTIME", 'T'},
                            {"FILES", 'M'}});
}

// File names on Linux differ by letter case, so the folder is searched for without regard to it:
// an existing SYSTEM is used rather than a second folder made beside it. The result ends in a
// slash, which callers rely on when they append a file name.
QString pr_sendmail2::system_folder() {
    QDir prog(shell::program_folder());
    for (const QString& name : prog.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) return prog.filePath(name) + u'/';
    prog.mkpath(QStringLiteral("system"));
    return prog.filePath(QStringLiteral("system")) + u'/';
}

// The text for the FILES memo of the log: a heading, then one path to a line, each ended by CR LF.
// An empty list gives a phrase of its own, so the memo is not blank.
QString pr_sendmail2::files_memo(const QStringList& paths) {
    if (paths.isEmpty()) return QStringLiteral("нет вложений");
    QString out = QStringLiteral("отправлены следующие файлы\r\n");
    for (const QString& p : paths) out += p + QStringLiteral("\r\n");
    return out;
}

// Cuts from the first opening body tag to the last closing one, both included. The 7 is the length
// of the closing tag: with from 10 and to 50 the result has 47 characters, positions 10 to 56. A
// document without such a pair comes back whole.
QString pr_sendmail2::body_element(const QString& document) {
    const qsizetype from = document.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype to = document.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (from < 0 || to < from) return document;
    return document.mid(from, to + 7 - from);
}

// Only CR LF pairs become br tags. The lone line feeds that QTextEdit writes between blocks stay
// as they are, so they add no empty lines to the message.
QString pr_sendmail2::body_for_sending(const QString& html) {
    return QString(html.trimmed()).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
}

void pr_sendmail2::set_file_chooser(FileChooser c) { chooser() = std::move(c); }

pr_sendmail2::pr_sendmail2() : ui::Form(QStringLiteral("pr_sendmail2")) {
    set_window_kind(ui::WindowKind::Desktop);
    set_kept_on_top(true);
    set_caption(QStringLiteral("Почтовое сообщение"));
    setMinimumSize(580, 250);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [this](const char* name, const QString& tip) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        return b;
    };
    lblTo = label("lblTo", QStringLiteral("Кому"));
    lblSubject = label("lblSubject", QStringLiteral("Тема"));
    Label1 = label("Label1", QStringLiteral("адреса"));
    Label2 = label("Label2", QStringLiteral("почта"));
    txtDestination = new QLineEdit(this);
    txtDestination->setObjectName(QStringLiteral("txtDestination"));
    txtDestination->setMaxLength(255);
    TxtSubject = new QLineEdit(this);
    TxtSubject->setObjectName(QStringLiteral("TxtSubject"));
    cmbAttach = new QComboBox(this);
    cmbAttach->setObjectName(QStringLiteral("cmbAttach"));
    cmbAttach->setToolTip(QStringLiteral("Вложенные файлы"));
    cmdAttachment = button("cmdAttachment", QStringLiteral("Добавление файла"));
    Command4 = button("Command4", QStringLiteral("Удаление файла"));
    cmdSend = button("cmdSend", QStringLiteral("Отправка сообщения по почте"));
    cmdSend->setText(QStringLiteral("Отправить"));
    cmdMailProgram = button("cmdMailProgram", QStringLiteral("Передать сообщение почтовой программе"));
    cmdMailProgram->setText(QStringLiteral("Почтовая программа"));
    Command1 = button("Command1", QStringLiteral("Просмотр почтовых адресов"));
    Command2 = button("Command2", QStringLiteral("Редактирование почтовых адресов"));
    Command3 = button("Command3", QStringLiteral("Просмотр почтовых отправлений"));
    // Click focus takes these buttons out of the Tab order, so the keyboard moves between the
    // fields and the main buttons, while the mouse works as usual.
    for (QPushButton* b : {Command4, Command1, Command2, Command3}) b->setFocusPolicy(Qt::ClickFocus);
    // The design's pictures, with a short word where the program has none.
    const std::pair<QPushButton*, std::pair<const char*, QString>> pictures[] = {
        {cmdAttachment, {"pr_attach.bmp", {}}},
        {Command4, {"delete.bmp", QStringLiteral("Удалить")}},
        {cmdSend, {"pr_sendmessage.bmp", {}}},
        {Command1, {"pr_adress.bmp", QStringLiteral("Выбрать")}},
        {Command2, {"pr_adress.bmp", QStringLiteral("Изменить")}},
        {Command3, {"calc.ico", QStringLiteral("Журнал")}}};
    // The two buttons with an empty word have their text from elsewhere: cmdSend gets it above,
    // and cmdAttachment shows the number of files, set by refresh_attach_state.
    for (const auto& [b, pic] : pictures) {
        const QIcon icon = ui::graphic(QLatin1String(pic.first));
        if (!icon.isNull())
            b->setIcon(icon);
        else if (!pic.second.isEmpty())
            b->setText(pic.second);
    }
    chkPriority = new QCheckBox(QStringLiteral("приоритет"), this);
    chkPriority->setObjectName(QStringLiteral("chkPriority"));
    chkReceipt = new QCheckBox(QStringLiteral("уведомление о прочтении"), this);
    chkReceipt->setObjectName(QStringLiteral("chkReceipt"));
    edtBody = new QTextEdit(this);
    edtBody->setObjectName(QStringLiteral("edtBody"));
    edtBody->setAcceptRichText(true);
    edtToolbar = new QToolBar(this);
    edtToolbar->setObjectName(QStringLiteral("edtToolbar"));
    build_editor_strip();

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblTo, 0, 0);
    grid->addWidget(txtDestination, 0, 1, 1, 3);
    grid->addWidget(Label1, 0, 4);
    grid->addWidget(Command1, 0, 5);
    grid->addWidget(Command2, 0, 6);
    grid->addWidget(lblSubject, 1, 0);
    grid->addWidget(TxtSubject, 1, 1, 1, 3);
    grid->addWidget(Label2, 1, 4);
    grid->addWidget(Command3, 1, 5);
    grid->addWidget(cmdSend, 1, 6);
    grid->addWidget(cmbAttach, 2, 1);
    grid->addWidget(cmdAttachment, 2, 2);
    grid->addWidget(Command4, 2, 3);
    grid->addWidget(chkPriority, 2, 4, 1, 2);
    grid->addWidget(chkReceipt, 2, 6);
    grid->addWidget(cmdMailProgram, 2, 7);
    grid->addWidget(edtToolbar, 3, 0, 1, 8);
    grid->addWidget(edtBody, 4, 0, 1, 8);
    grid->setRowStretch(4, 1);

    connect(cmdAttachment, &QPushButton::clicked, this, [this] { cmdAttachment_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    // A right click on the list or on the add button opens the removal menu, so a file can be
    // dropped from either place.
    for (QWidget* w : {static_cast<QWidget*>(cmbAttach), static_cast<QWidget*>(cmdAttachment)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this] { removeattachment(); });
    }
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdMailProgram, &QPushButton::clicked, this, [this] { cmdMailProgram_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // Run once with the list still empty, this shows "(0)" and disables the delete button, so the
    // window starts in a consistent state.
    refresh_attach_state();
}

// Fills the toolbar. The local add makes an action and connects it to its function; the name given
// there is also the key by which the picture table at the end finds the action, so the two must
// agree.
void pr_sendmail2::build_editor_strip() {
    auto add = [this](const char* name, const QString& text, const QString& tip, std::function<void()> fn) {
        QAction* a = edtToolbar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
        // The toolbar makes the button itself, so it has to be fetched to be named. The tip also
        // serves as its accessible name, because captions of one letter or sign say little to a
        // screen reader.
        if (QWidget* b = edtToolbar->widgetForAction(a)) {
            b->setObjectName(QLatin1String(name));
            b->setAccessibleName(tip);
        }
        return a;
    };
    // The format starts empty and change sets a single property, so the merge leaves the others
    // alone: making bold text italic keeps it bold.
    auto char_format = [this](const std::function<void(QTextCharFormat&)>& change) {
        QTextCharFormat f;
        change(f);
        edtBody->mergeCurrentCharFormat(f);
    };
    add("cmdNew", QStringLiteral("Н"), QStringLiteral("Новая"), [this] { edtBody->clear(); });
    add("cmdOpen", QStringLiteral("О"), QStringLiteral("Окрыть HTML файл.."), [this] { open_body_file(); });
    add("cmdSave", QStringLiteral("З"), QStringLiteral("Запись HTM..."), [this] { save_body_file(); });
    edtToolbar->addSeparator();
    add("cmdCut", QStringLiteral("✂"), QStringLiteral("Вырезать"), [this] { edtBody->cut(); });
    add("cmdCopy", QStringLiteral("⎘"), QStringLiteral("Копировать"), [this] { edtBody->copy(); });
    add("cmdPaste", QStringLiteral("⎀"), QStringLiteral("Вставить"), [this] { edtBody->paste(); });
    add("cmdUndo", QStringLiteral("↶"), QStringLiteral("Отменить изменения"), [this] { edtBody->undo(); });
    add("cmdRedo", QStringLiteral("↷"), QStringLiteral("Вернуть изменения"), [this] { edtBody->redo(); });
    edtToolbar->addSeparator();
    // The new state is the opposite of the one at the cursor. A weight above Normal counts as
    // bold, so semi-bold text becomes normal on the first click, not bold.
    add("cmdBold", QStringLiteral("Ж"), QStringLiteral("Полужирный"), [this, char_format] {
        const bool bold = edtBody->fontWeight() > QFont::Normal;
        char_format([bold](QTextCharFormat& f) { f.setFontWeight(bold ? QFont::Normal : QFont::Bold); });
    });
    add("cmdItalic", QStringLiteral("К"), QStringLiteral("Курсив"), [this, char_format] {
        const bool on = !edtBody->fontItalic();
        char_format([on](QTextCharFormat& f) { f.setFontItalic(on); });
    });
    add("cmdUnderline", QStringLiteral("Ч"), QStringLiteral("Подчёркнутый"), [this, char_format] {
        const bool on = !edtBody->fontUnderline();
        char_format([on](QTextCharFormat& f) { f.setFontUnderline(on); });
    });
    add("cmdFont", QStringLiteral("Шрифт"), QStringLiteral("Шрифт"), [this] { choose_font(); });
    add("cmdTextColor", QStringLiteral("Цвет"), QStringLiteral("Цвет текста"), [this] { choose_colour(false); });
    add("cmdBackColor", QStringLiteral("Фон"), QStringLiteral("Цвет фона"), [this] { choose_colour(true); });
    add("cmdAlignLeft", QStringLiteral("⇤"), QStringLiteral("Выравнивание влево"),
        [this] { edtBody->setAlignment(Qt::AlignLeft); });
    add("cmdAlignCenter", QStringLiteral("↔"), QStringLiteral("Центрировать"),
        [this] { edtBody->setAlignment(Qt::AlignHCenter); });
    add("cmdAlignRight", QStringLiteral("⇥"), QStringLiteral("Выравнивание вправо"),
        [this] { edtBody->setAlignment(Qt::AlignRight); });
    add("cmdAlignJustify", QStringLiteral("☰"), QStringLiteral("На страницу"),
        [this] { edtBody->setAlignment(Qt::AlignJustify); });
    // The level is held at 0 or above: 2 becomes 1 on a decrease, and 0 stays 0.
    auto indent = [this](int by) {
        QTextCursor c = edtBody->textCursor();
        QTextBlockFormat f = c.blockFormat();
        f.setIndent(std::max(0, f.indent() + by));
        c.setBlockFormat(f);
    };
    add("cmdOutdent", QStringLiteral("⇐"), QStringLiteral("Уменьшение отступа"), [indent] { indent(-1); });
    add("cmdIndent", QStringLiteral("⇒"), QStringLiteral("Увеличение отступа"), [indent] { indent(1); });
    add("cmdListDot", QStringLiteral("•"), QStringLiteral("Форматирование абзаца в точках"),
        [this] { edtBody->textCursor().createList(QTextListFormat::ListDisc); });
    add("cmdListNumber", QStringLiteral("1."), QStringLiteral("Нумерация абзаца"),
        [this] { edtBody->textCursor().createList(QTextListFormat::ListDecimal); });
    add("cmdHyperlink", QStringLiteral("🔗"), QStringLiteral("Создание гиперссылки"), [this] { insert_hyperlink(); });
    add("cmdPicture", QStringLiteral("Рис"), QStringLiteral("Вставка рисунка"), [this] { insert_picture(); });
    add("cmdLine", QStringLiteral("―"), QStringLiteral("Вставка горизонтальной линии"),
        [this] { edtBody->textCursor().insertHtml(QStringLiteral("<hr>")); });
    // Default formats replace the present ones instead of being merged, since a merge with an
    // empty format would remove nothing. Alignment and indent go together with the fonts and
    // colours.
    add("cmdClean", QStringLiteral("⌫"), QStringLiteral("Удаление форматирования"), [this] {
        QTextCursor c = edtBody->textCursor();
        c.setCharFormat(QTextCharFormat());
        c.setBlockFormat(QTextBlockFormat());
    });
    // The design's pictures where the program has them; the words above otherwise.
    static const std::pair<const char*, const char*> pictures[] = {{"cmdAlignLeft", "pr_align_left.bmp"},
                                                                   {"cmdAlignCenter", "pr_align_center.bmp"},
                                                                   {"cmdAlignRight", "pr_align_right.bmp"},
                                                                   {"cmdAlignJustify", "pr_align_justify.bmp"},
                                                                   {"cmdOutdent", "pr_textmoveleft.bmp"},
                                                                   {"cmdIndent", "pr_textmoveright.bmp"},
                                                                   {"cmdListDot", "pr_listdot.bmp"},
                                                                   {"cmdListNumber", "pr_listnumber.bmp"},
                                                                   {"cmdHyperlink", "pr_hyperlink.bmp"},
                                                                   {"cmdPicture", "pr_getimage.bmp"},
                                                                   {"cmdTextColor", "pr_textcolor.bmp"},
                                                                   {"cmdBackColor", "pr_fontback.bmp"},
                                                                   {"cmdOpen", "pr_open.bmp"},
                                                                   {"cmdSave", "pr_save_.bmp"},
                                                                   {"cmdNew", "pr_new.bmp"},
                                                                   {"cmdCut", "pr_cut.bmp"},
                                                                   {"cmdCopy", "pr_copy.bmp"},
                                                                   {"cmdPaste", "pr_paste.bmp"},
                                                                   {"cmdUndo", "pr_undo.bmp"},
                                                                   {"cmdRedo", "pr_redo.bmp"},
                                                                   {"cmdClean", "pr_clean.bmp"}};
    // A toolbar shows the icon alone by default, so the picture takes the place of the caption. An
    // action whose picture is missing keeps its word or sign.
    for (const auto& [name, picture] : pictures) {
        const QIcon icon = ui::graphic(QLatin1String(picture));
        if (icon.isNull()) continue;
        for (QAction* a : edtToolbar->actions())
            if (a->objectName() == QLatin1String(name)) a->setIcon(icon);
    }
}

// Turns typed text into a link target, or "" when it cannot be one. Text with a colon is parsed
// strictly as it stands; text without one goes through fromUserInput, which turns a bare host name
// into an http address. Only the four schemes pass, so file and javascript targets are refused.
// "localhost:8080" is refused too, because the part before the colon reads as its scheme.
QString pr_sendmail2::link_address(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    const QUrl url = t.contains(u':') ? QUrl(t, QUrl::StrictMode) : QUrl::fromUserInput(t);
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto")};
    if (!url.isValid() || !allowed.contains(url.scheme().toLower())) return {};
    // A mailto address sits in the path of the URL, so it has no host. The other three schemes
    // lead nowhere without one and are refused.
    if (url.scheme().toLower() != QLatin1String("mailto") && url.host().isEmpty()) return {};
    return url.toString(QUrl::FullyEncoded);
}

namespace {

// A dialog's line box or button under its design name.
QLineEdit* dialog_box(QDialog* d, const char* name, QFormLayout* form, const QString& label) {
    auto* box = new QLineEdit(d);
    box->setObjectName(QLatin1String(name));
    form->addRow(label, box);
    return box;
}

// The buttons end the dialog through accept and reject, so callers judge the outcome by
// d.result(). OK is the default button and answers Enter.
void ok_cancel(QDialog* d, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const auto& [name, text] :
         {std::pair{"cmdOK", QStringLiteral("ОК")}, std::pair{"cmdCancel", QStringLiteral("Отмена")}}) {
        auto* b = new QPushButton(text, d);
        b->setObjectName(QLatin1String(name));
        QObject::connect(b, &QPushButton::clicked, d,
                         QLatin1String(name) == QLatin1String("cmdOK") ? &QDialog::accept : &QDialog::reject);
        if (QLatin1String(name) == QLatin1String("cmdOK")) b->setDefault(true);
        row->addWidget(b);
    }
    layout->addLayout(row);
}

}  // namespace

// Makes a link from the selection, or rewrites it when it is one already. The cursor is taken
// before the dialog opens, so the link replaces the text that was selected at that moment.
void pr_sendmail2::insert_hyperlink() {
    QTextCursor cursor = edtBody->textCursor();
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmHyperlink"));
    d.setWindowTitle(QStringLiteral("Гиперссылка"));
    auto* layout = new QVBoxLayout(&d);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLineEdit* address = dialog_box(&d, "txtAddress", form, QStringLiteral("Адрес:"));
    QLineEdit* text = dialog_box(&d, "txtText", form, QStringLiteral("Текст:"));
    // Where the cursor stands on no link this is empty, so one dialog serves for a new link and
    // for changing an old one.
    address->setText(cursor.charFormat().anchorHref());
    text->setText(cursor.selectedText());
    ok_cancel(&d, layout);
    ui::prompts().run_modal(&d);
    if (d.result() != QDialog::Accepted) return;
    // The address is settled before the document is touched, so a refused one leaves the text
    // unchanged.
    const QString href = link_address(address->text());
    if (href.isEmpty()) {
        ui::prompts().box(QStringLiteral("Адрес гиперссылки не поддерживается: ") + address->text().trimmed() +
                              QStringLiteral("\rГиперссылка может вести на веб-страницу (http, https, ftp) или "
                                             "почтовый адрес (mailto)."),
                          QStringLiteral("Гиперссылка"), ui::Icon::Exclamation);
        return;
    }
    QString shown = text->text();
    // Without a caption the address itself is shown; an empty text would insert nothing that could
    // be seen or clicked.
    if (shown.trimmed().isEmpty()) shown = address->text().trimmed();
    QTextCharFormat f = cursor.charFormat();
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setForeground(QColor(Qt::blue));
    f.setFontUnderline(true);
    cursor.insertText(shown, f);
    // The text typed after the link is no part of it.
    QTextCharFormat after = f;
    after.setAnchor(false);
    after.setAnchorHref({});
    after.clearForeground();
    after.setFontUnderline(false);
    cursor.setCharFormat(after);
    // textCursor() gave a copy, so the format set on it for further typing reaches the editor only
    // when the cursor is handed back.
    edtBody->setTextCursor(cursor);
    edtBody->setFocus();
}

// Puts the picture into the body itself as PNG data, so the HTML refers to no file on this machine
// and still shows it after being sent or saved.
void pr_sendmail2::insert_picture() {
    const QString file = chooser() ? chooser()(QStringLiteral("picture"), QString())
                                   : QFileDialog::getOpenFileName(this, QStringLiteral("Рисунок"), QString(),
                                                                  QStringLiteral("(*.png *.jpg *.jpeg *.gif *.bmp)"));
    if (file.isEmpty()) return;
    const QImage image(file);
    // QImage gives a null image for a file it cannot read or decode. Stopping here keeps an empty
    // picture out of the text.
    if (image.isNull()) {
        ui::prompts().box(QStringLiteral("Файл не является рисунком: ") + file, QStringLiteral("Рисунок"),
                          ui::Icon::Exclamation);
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString address = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    // The decoded image is registered under the same address that the image format names below, so
    // the editor finds it in the document's resources. A difference between the two would leave
    // the picture unresolved there.
    edtBody->document()->addResource(QTextDocument::ImageResource, QUrl(address), image);
    QTextImageFormat f;
    // The width and height are the picture's own pixels, so it goes in at its natural size.
    f.setName(address);
    f.setWidth(image.width());
    f.setHeight(image.height());
    edtBody->textCursor().insertImage(f);
    edtBody->setFocus();
}

// Changes family, size, weight and slant of the selection or of the text typed next. Underlining
// and colours are not in the merged format, so they stay.
void pr_sendmail2::choose_font() {
    QFontDialog d(edtBody->currentFont(), this);
    d.setObjectName(QStringLiteral("frmFont"));
    d.setOption(QFontDialog::DontUseNativeDialog);
    d.setWindowTitle(QStringLiteral("Шрифт"));
    ui::prompts().run_modal(&d);
    if (d.result() != QDialog::Accepted) return;
    const QFont font = d.currentFont();
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    // A font sized in pixels reports -1 points. The size is then left out of the merge and the
    // text keeps the one it has.
    if (font.pointSizeF() > 0) f.setFontPointSize(font.pointSizeF());
    f.setFontWeight(font.weight());
    f.setFontItalic(font.italic());
    edtBody->mergeCurrentCharFormat(f);
    edtBody->setFocus();
}

void pr_sendmail2::choose_colour(bool background) {
    const QTextCharFormat now = edtBody->currentCharFormat();
    // Text without a background has an empty brush whose colour reads as black, so the dialog is
    // started at white in that case. A set background, or the text colour, is offered as it is.
    const QColor start = background
                             ? (now.background().style() == Qt::NoBrush ? QColor(Qt::white) : now.background().color())
                             : now.foreground().color();
    QColorDialog d(start, this);
    d.setObjectName(background ? QStringLiteral("frmBackColor") : QStringLiteral("frmColor"));
    d.setOption(QColorDialog::DontUseNativeDialog);
    d.setWindowTitle(background ? QStringLiteral("Цвет фона") : QStringLiteral("Цвет текста"));
    ui::prompts().run_modal(&d);
    if (d.result() != QDialog::Accepted || !d.currentColor().isValid()) return;
    QTextCharFormat f;
    // Just one of the two colours goes into the format, so changing the background leaves the text
    // colour alone and the other way round.
    if (background)
        f.setBackground(d.currentColor());
    else
        f.setForeground(d.currentColor());
    edtBody->mergeCurrentCharFormat(f);
    edtBody->setFocus();
}

// Loads an HTML file into the editor, read as UTF-8 when its bytes look like it and as
// Windows-1251 otherwise. On a failed open the text stays and false is returned. lcfile is set
// after success and is the name save_body_file offers; for an office document that is the
// converted HTML, not the document itself.
bool pr_sendmail2::load_body(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    edtBody->setHtml(core::looks_like_utf8(b) ? QString::fromUtf8(b) : core::from_cp1251(b));
    lcfile = file;
    return true;
}

namespace {

// A Word, RTF or workbook file as HTML, by LibreOffice (headless, with a
// profile of its own so a running office suite neither takes the job nor
// blocks it), in a folder of its own in the private temporary folder: the
// HTML and its pictures stay while the program runs. "" when it fails;
// Esc stops it (stopped).
QString office_to_html(const QString& file, bool* stopped) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Locals are destroyed in reverse order, so the process object declared below goes before this
    // folder does, and the profile is not removed while the process still uses it.
    QTemporaryDir profile;
    const QString out = core::temp_folder() + core::unique_name();
    if (office.isEmpty() || !profile.isValid() || !QDir().mkpath(out)) return {};
    const QString source = QFileInfo(file).absoluteFilePath();  // never read as an option
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(office, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("html"), QStringLiteral("--outdir"), out, source});
    if (!p.waitForStarted(30000)) return {};
    ui::prompts().wait(QStringLiteral("ждите, файл преобразуется в HTML (Esc - прервать)"));
    {
        // The wait goes in steps of 100 ms with poll_cancel between them. The loop has no time
        // limit of its own, so a long conversion may run to its end, and Esc is the way out of one
        // that hangs.
        core::EscInterrupts esc;
        try {
            while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) core::poll_cancel();
        } catch (const core::Abandon&) {
            p.kill();
            // After the kill the process is given up to 5 seconds to end, so it is normally gone
            // before its object and profile folder are destroyed.
            p.waitForFinished(5000);
            *stopped = true;
        }
    }
    ui::prompts().wait_clear();
    if (*stopped) return {};
    // LibreOffice names the result after the source with another extension. completeBaseName cuts
    // just the last suffix: "report.v2.docx" gives "report.v2.html", where baseName would give
    // "report".
    const QString html = QDir(out).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".html"));
    // A normal exit alone does not prove that a page was written, so the file has to exist as
    // well.
    return p.exitStatus() == QProcess::NormalExit && QFileInfo(html).isFile() ? html : QString();
}

}  // namespace

// Each line becomes a paragraph, with markup characters escaped so that they show as typed. CR LF
// is first reduced to LF, so files with either ending split alike: "a", CR LF, "b" gives two
// paragraphs. An empty line gives an empty paragraph.
QString pr_sendmail2::text_to_html(const QString& text) {
    QString out = QStringLiteral("<html><body>");
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        out += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
    return out + QStringLiteral("</body></html>");
}

// Picks the loader by the suffix of the file: HTML goes straight to load_body, plain text is
// wrapped by text_to_html, and office files are converted first and then loaded like HTML. A
// cancelled choice or another suffix leaves the editor as it was, without a message.
void pr_sendmail2::open_body_file() {
    const QString file = chooser() ? chooser()(QStringLiteral("open"), QString())
                                   : QFileDialog::getOpenFileName(this, QStringLiteral("File"), QString(),
                                                                  QStringLiteral("(*.htm* *.doc *.docx *.rtf *.xls "
                                                                                 "*.xlsx *.txt)"));
    if (file.isEmpty()) return;
    lcfile = file;
    // The extension as given, case and all; html counts as htm, docx as doc.
    const QString ext = QFileInfo(file).suffix();
    auto is = [&ext](const char* e) { return ext.startsWith(QLatin1String(e)); };
    bool loaded = true;
    if (is("htm")) {
        loaded = load_body(file);
    } else if (is("txt")) {
        QFile f(file);
        loaded = f.open(QIODevice::ReadOnly);
        if (loaded) {
            const QByteArray b = f.readAll();
            edtBody->setHtml(text_to_html(core::looks_like_utf8(b) ? QString::fromUtf8(b) : core::from_cp1251(b)));
        }
    } else if (is("rtf") || is("doc") || is("xls")) {
        // office_to_html makes the same search, but returns "" for any failure. Asking here first
        // lets the user read that the converter is missing instead of a general loading error.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
            ui::prompts().box(QStringLiteral("Файл ") + file +
                                  QStringLiteral(" не преобразуется в HTML: не установлен LibreOffice Writer."),
                              QStringLiteral("Ошибка загрузки HTML"), ui::Icon::Exclamation);
            return;
        }
        bool stopped = false;
        const QString html = office_to_html(file, &stopped);
        if (stopped) return;  // Esc: nothing loaded, nothing to say
        // load_body runs only when there is a converted file, and its own failure ends in the same
        // message as a failed conversion.
        loaded = !html.isEmpty() && load_body(html);
    } else {
        return;  // nothing is loaded
    }
    if (!loaded)
        ui::prompts().box(QStringLiteral("Не удалось загрузить файл HTML"), QStringLiteral("Ошибка загрузки HTML"),
                          ui::Icon::Exclamation);
    edtBody->setFocus();
}

// Writes the body as an HTML file and then asks whether it should be the default. A yes stores its
// path under cEmailBodyFile in the settings table; a no leaves the file saved and the settings as
// they were.
void pr_sendmail2::save_body_file() {
    QObject* p = email_defaults();
    // Without a provider, or when GetLoc throws, the built-in text is used, so saving does not
    // depend on the translations.
    auto loc = [p](const char* key, const QString& fallback) {
        if (!p) return fallback;
        try {
            return ui::call_member(p, QStringLiteral("GetLoc"), {core::Value::text(QLatin1String(key))}).as_string();
        } catch (const core::Error&) {
            return fallback;
        }
    };
    const QString title = loc("SAVEASHTML", QStringLiteral("Save as HTML"));
    const QString question =
        loc("HTMLDEFA",
            QStringLiteral("Сделайте сохраненный файл телом электронной почты по умолчанию в следующих сеансах?"));
    const QString file = chooser() ? chooser()(QStringLiteral("save"), lcfile)
                                   : QFileDialog::getSaveFileName(this, title + QStringLiteral("..."), lcfile,
                                                                  QStringLiteral("Htm (*.htm *.html)"));
    if (file.isEmpty()) return;
    // body_element drops the head that Qt writes, and a bare HTML element is put round the rest.
    QString html = QStringLiteral("<HTML>") + body_element(edtBody->toHtml()) + QStringLiteral("</HTML>");
    html.remove(QStringLiteral("contentEditable=true"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(core::to_cp1251(html)) < 0) {
        ui::prompts().box(QStringLiteral("Не удалось записать файл ") + file, QStringLiteral("Error"), ui::Icon::Stop);
        return;
    }
    // Closed before the question, so the file is complete on disk while the dialog waits for an
    // answer.
    out.close();
    if (!ui::prompts().ask_yes_no(question, title)) return;
    tables::Session& s = tables::new_session();
    // step goes into the error message and tells how far the update came: 0 finding the path, 1
    // opening or creating the table, 2 changing or adding the row, 3 writing it.
    int step = 0;
    try {
        const QString path = EmailDefaults::settings_path();
        step = 1;
        tables::Cursor& c =
            QFileInfo::exists(path)
                ? s.use(path, {.alias = core::unique_name(), .area = 0})
                : s.create_table(path,
                                 {{"Property", 'C', 30}, {"CValue", 'C', 254}, {"NValue", 'N', 12, 2}, {"LValue", 'L'}},
                                 {.alias = core::unique_name(), .area = 0});
        // With table buffering the change is held back until table_update writes it.
        c.set_buffering(tables::buffering::table);
        step = 2;
        bool found = false;
        // Names are compared in upper case without padding, so the spelling of the stored name
        // does not matter. The search ends at the first match; a second row of that name would
        // keep its value.
        for (c.go_top(); !c.eof() && !found; c.skip())
            if (c.value(QStringLiteral("Property")).as_string().trimmed().toUpper() ==
                QLatin1String("CEMAILBODYFILE")) {
                // The whole path is stored, because a relative one would depend on the working
                // folder of a later session.
                c.replace(QStringLiteral("CValue"), core::Value::text(QFileInfo(file).absoluteFilePath()));
                found = true;
            }
        if (!found)
            c.append(QHash<QString, core::Value>{
                {QStringLiteral("PROPERTY"), core::Value::text(QStringLiteral("cEmailBodyFile"))},
                {QStringLiteral("CVALUE"), core::Value::text(QFileInfo(file).absoluteFilePath())}});
        step = 3;
        c.table_update(true);
        c.set_buffering(tables::buffering::none);
    } catch (const core::Error& e) {
        ui::prompts().box(QStringLiteral("Ошибка обновления файла параметров\r\r%1 - %2\rLine: %3")
                              .arg(e.number())
                              .arg(e.message())
                              .arg(step),
                          QStringLiteral("Error"), ui::Icon::Stop);
    }
    tables::release_session(s.id());
}

// The provider is owned by the application and not by the window, so closing the window does not
// destroy it.
void pr_sendmail2::Load() {
    // The provider of texts and defaults; the one an earlier window made ends.
    auto* p = new EmailDefaults(qApp);
    p->lCompleteMode = false;
}

int pr_sendmail2::klist() const { return cmbAttach->count(); }

// The combo box is the one store of the attachments. The message, the log and the tool tip read
// their list here, in the order shown.
QStringList pr_sendmail2::attachments() const {
    QStringList out;
    for (int i = 0; i < cmbAttach->count(); ++i) out << cmbAttach->itemText(i);
    return out;
}

// The button's number, the state of the delete button and the tip are derived from the list, so
// this has to follow each change to it. With two files the button reads "(2)" and the tip holds
// their two paths.
void pr_sendmail2::refresh_attach_state() {
    cmdAttachment->setText(QStringLiteral("(%1)").arg(klist()));
    Command4->setEnabled(klist() > 0);
    if (klist() > 0) {
        QString tip;
        for (const QString& p : attachments()) tip += p + u'\r';
        cmbAttach->setToolTip(tip);
    }
}

// The new file becomes the current one, so a delete right after adding takes it off again. The
// same path can be added twice; each entry is then attached.
void pr_sendmail2::add_attachment(const QString& path) {
    cmbAttach->addItem(path.trimmed(), path);
    cmbAttach->setCurrentIndex(cmbAttach->count() - 1);
    refresh_attach_state();
}

void pr_sendmail2::cmdAttachment_Click() {
    const QString file =
        chooser() ? chooser()(QStringLiteral("attach"), QString())
                  : QFileDialog::getOpenFileName(this, QStringLiteral("File"), QString(), QStringLiteral("* (*)"));
    if (!file.isEmpty()) add_attachment(file);
}

// The removal entry names the file it would take away and is left out when the list is empty, so
// the menu then holds just the cancel entry.
void pr_sendmail2::removeattachment() {
    ui::ShortcutMenu menu(QStringLiteral("attachment"));
    if (cmbAttach->count() > 0)
        menu.add(QStringLiteral("Удалить: ") + cmbAttach->currentText(), [this] { Command4_Click(); });
    menu.add(QStringLiteral("Отмена"));
    menu.popup();
}

// Takes the current entry off the list; the file on disk is not touched. The first remaining file
// becomes current, or -1 when none is left.
void pr_sendmail2::Command4_Click() {
    if (cmbAttach->count() == 0) return;
    cmbAttach->removeItem(cmbAttach->currentIndex());
    cmbAttach->setCurrentIndex(cmbAttach->count() > 0 ? 0 : -1);
    refresh_attach_state();
}

// Prepares the window: the hand-over variables, the attachment given by the caller, the two
// tables, then the provider's defaults. The copies of a1 to a4 taken here are published again by
// show_table, so changes made to those variables meanwhile do not reach it.
bool pr_sendmail2::Init(const std::vector<core::Value>& args) {
    ui::Form::Init(args);
    a1 = var_text(QStringLiteral("a1"));
    // a2 is the number of the data session in which the window opens its tables. A missing
    // variable, zero or a negative number gives session 1.
    a2 = core::vars().exists(QStringLiteral("a2")) ? int(core::vars().get(QStringLiteral("a2")).as_double()) : 1;
    if (a2 < 1) a2 = 1;
    a3 = var_text(QStringLiteral("a3"));
    a4 = var_text(QStringLiteral("a4"));
    a5 = var_text(QStringLiteral("a5"));
    set_data_session(a2);

    // The file to attach (second argument) and the one shown (first).
    const QString show = args.size() > 0 && args[0].is_text() ? args[0].as_string() : QString();
    const QString attach = args.size() > 1 && args[1].is_text() ? args[1].as_string() : QString();
    if (!attach.trimmed().isEmpty()) {
        add_attachment(attach);
        if (!show.trimmed().isEmpty()) {
            // The first argument attaches nothing. It just selects the entry with that path, and
            // when it is not on the list the file added last stays selected.
            const int i = cmbAttach->findText(show.trimmed());
            if (i >= 0) cmbAttach->setCurrentIndex(i);
        }
    }

    tables::Session& s = tables::session(a2);
    // When the address book fails the log is not tried, and one message covers both. The window
    // opens all the same; write_log_row tries the log again after a send.
    if (!open_address_book(s) || !open_mail_log(s))
        ui::prompts().box(QStringLiteral("нет почтовой таблицы"), QStringLiteral("Error"), ui::Icon::Stop);

    QObject* p = email_defaults();
    if (p) {
        // Commas and semicolons both part names, so "a.pdf;b.pdf,,c.pdf" gives three. Names that
        // are not existing files are passed over without a message.
        QString more = member_or(p, "cAttachments", core::Value::text({})).as_string();
        more.replace(u';', u',');
        for (const QString& name : more.split(u',', Qt::SkipEmptyParts))
            if (QFileInfo(name).isFile()) add_attachment(name);
        const QIcon icon = ui::graphic(member_or(p, "cFormIcon", core::Value::text({})).as_string());
        if (!icon.isNull()) setWindowIcon(icon);  // else the icon stays as it was
        txtDestination->setText(member_or(p, "cEmailTo", core::Value::text({})).as_string());
        TxtSubject->setText(member_or(p, "cEmailSubject", core::Value::text({})).as_string());
        chkPriority->setChecked(member_or(p, "lPriority", core::Value::logical(false)).as_bool());
        chkReceipt->setChecked(member_or(p, "lReadReceipt", core::Value::logical(false)).as_bool());
        auto loc = [p](const char* key) {
            return ui::call_member(p, QStringLiteral("GetLoc"), {core::Value::text(QLatin1String(key))}).as_string();
        };
        // A failure here is reported but does not stop Init: texts set before it stay, and the
        // remaining labels keep their built-in wording.
        try {
            set_caption(loc("SENDEMAIL"));
            lblSubject->setText(loc("SUBJECT"));
            lblTo->setText(loc("TO"));
        } catch (const core::Error& e) {
            ui::prompts().box(QStringLiteral("Система загрузки почтовых сообщений\r") + e.message(),
                              QStringLiteral("Ошибка загрузки!"), ui::Icon::Exclamation);
        }
        // The body: the provider's text first, else its body file.
        const QString body = member_or(p, "cEmailBody", core::Value::text({})).as_string();
        const QString body_file = member_or(p, "cEmailBodyFile", core::Value::text({})).as_string();
        if (!body.isEmpty()) {
            edtBody->setHtml(body);
        } else if (!body_file.isEmpty() && QFileInfo(body_file).isFile()) {
            if (!load_body(body_file))
                ui::prompts().box(QStringLiteral("Не удалось загрузить файл HTML"),
                                  QStringLiteral("Ошибка загрузки HTML"), ui::Icon::Exclamation);
        }
    }
    // The list is read once at opening, so an address first used in this window is offered the
    // next time one opens.
    auto* completer = new QCompleter(used_addresses(), txtDestination);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::UnsortedModel);  // most used first
    txtDestination->setCompleter(completer);
    refresh_attach_state();
    return true;
}

// Adds one row for a message that went out and returns whether table_update wrote it. A log that
// cannot be opened is thrown as an error; the caller handles both outcomes in one place.
bool pr_sendmail2::write_log_row(const QString& body) {
    tables::Session& s = tables::session(a2);
    tables::Cursor* log = open_mail_log(s);
    if (!log) throw core::Error(core::err::file_not_found, QStringLiteral("postemail"));
    // The clock is read once, so DATE and TTIME agree even when the send falls on midnight.
    const QDateTime now = core::now();
    QHash<QString, core::Value> row;
    // The number is the row count plus one: after 12 rows the next is 13.
    row.insert(QStringLiteral("NUM"), core::Value::number(double(log->reccount() + 1), 10, 0));
    row.insert(QStringLiteral("PARENT"), core::Value::text(core::unique_name()));
    row.insert(QStringLiteral("EMAIL"), core::Value::text(txtDestination->text().trimmed()));
    row.insert(QStringLiteral("THEMA"), core::Value::text(TxtSubject->text().trimmed()));
    row.insert(QStringLiteral("POST"), core::Value::memo(body));
    row.insert(QStringLiteral("DATE"), core::Value::date(now.date()));
    // The time is rebuilt from hour, minute and second, which drops the milliseconds.
    row.insert(QStringLiteral("TTIME"),
               core::Value::datetime(
                   QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()))));
    row.insert(QStringLiteral("FILES"), core::Value::memo(files_memo(attachments())));
    log->append(row);
    return log->table_update(true);
}

// Server, sender, reply address and copies come from the settings; recipient, subject, files and
// the two flags come from the window. With login false the password stays empty, which is what the
// .eml way asks for, since it hands over a file and logs in nowhere.
void pr_sendmail2::fill_message(cdo2000& mail, const QString& body, bool login) const {
    QObject* settings = mail_settings();
    auto text = [settings](const char* name) { return member_or(settings, name, core::Value::text({})).as_string(); };
    mail.cServer = text("csmtpserver");
    const int port = int(member_or(settings, "nsmtpport", core::Value::number(25)).as_double());
    // Zero or a negative port, as from a setting left blank, becomes 25, the standard SMTP port.
    mail.nServerPort = port > 0 ? port : 25;
    mail.lUseSsl = member_or(settings, "lsmtpusessl", core::Value::logical(false)).as_bool();
    // The fallback is true, so a settings object without this member gets the stricter choice, the
    // same as in send_smtp.
    mail.lRequireStartTls = member_or(settings, "lsmtprequiretls", core::Value::logical(true)).as_bool();
    mail.cUserName = text("csmtpusername");
    // The stored password is enciphered; the run object deciphers it.
    QString password;
    const QString stored = text("csmtppassword");
    if (login && !stored.isEmpty() && settings) {
        try {
            password = ui::call_member(settings, QStringLiteral("DoDecrypt"), {core::Value::text(stored)}).as_string();
        } catch (const core::Error&) {
            password.clear();  // no way to decipher: no login rather than a wrong one
        }
    }
    mail.set_password(password);
    // A user name or a password alone is enough for 1; both have to be empty for 0.
    mail.nAuthenticate = mail.cUserName.isEmpty() && password.isEmpty() ? 0 : 1;
    mail.cFrom = text("cEmailFrom");
    mail.cReplyTo = text("cEmailReplyTo");
    mail.cCC = text("cEmailCC");
    mail.cBCC = text("cEmailBCC");
    mail.cTo = txtDestination->text().trimmed();
    mail.cSubject = TxtSubject->text().trimmed();
    mail.cHtmlBody = body.isEmpty() ? QStringLiteral("<HTML><BR></HTML>") : body;
    mail.attachment_files = attachments();  // whole paths: a comma in a file name parts nothing
    mail.lPriority = chkPriority->isChecked();
    mail.lReadReceipt = chkReceipt->isChecked();
}

// Sends the message and, once it is out, logs it, counts its addresses and sets lSent, in that
// order. Each early return leaves the window open with its text, so the user can correct a field
// and try again.
bool pr_sendmail2::cmdSend_Click() {
    const QString body = body_for_sending(body_element(edtBody->toHtml()));
    cdo2000 mail;
    fill_message(mail, body, true);
    // The report run's checks, with its texts; the window stays for the fix.
    if (mail_step && mail_settings() &&
        !check_mail_fields(mail_settings(), mail.cTo, mail.cServer, mail.cFrom, mail.cSubject))
        return false;
    ui::prompts().wait(QStringLiteral("ждите,запускается почтовая служба по умолчанию"), 0.005);
    const QString failed = QStringLiteral("Система почтовых сообщений не работает\r");
    // Send returns a count of errors, so anything above zero means failure and the texts come from
    // errors().
    if (mail.Send() > 0) {
        ui::prompts().box(failed + mail.errors().join(u'\r'), QStringLiteral("Ошибка отправки!"),
                          ui::Icon::Exclamation);
        return false;
    }
    // Only a message that went out gets its row.
    try {
        // A false result is turned into an error, so a row that was not written and a log that did
        // not open end in the same message. That message says that the mail itself has gone out,
        // so the user does not send it again.
        if (!write_log_row(body)) throw core::Error(core::err::record_locked, QStringLiteral("postemail"));
    } catch (const core::Error& e) {
        ui::prompts().box(failed + QStringLiteral("Сообщение отправлено, но не записано в журнал: ") + e.message(),
                          QStringLiteral("Ошибка отправки!"), ui::Icon::Exclamation);
        return false;
    }
    // The To box can hold several addresses; they are split so that each is counted by itself in
    // the completion store.
    remember_addresses(cdo2000::addresses(txtDestination->text()));
    lSent = true;
    ui::prompts().box(QStringLiteral("все отправлено успешно"), QStringLiteral("сообщение"), ui::Icon::Exclamation);
    // lSent is set before this, because the mail step reads it while the window is closing. A
    // window opened outside the mail step stays open for another message.
    if (mail_step) close();  // sent once: the step is done
    return true;
}

void pr_sendmail2::set_mail_program_runner(MailProgramRunner runner) { mail_runner() = std::move(runner); }

// Writes the message as an .eml file and opens it with the desktop's program. Whether it is then
// sent is not known here, so no log row is written and lSent is left alone. The file stays after a
// successful start, because the other program may read it later.
bool pr_sendmail2::cmdMailProgram_Click() {
    cdo2000 mail;
    fill_message(mail, body_for_sending(body_element(edtBody->toHtml())), false);
    const QString eml = core::temp_folder() + core::unique_name() + QStringLiteral(".eml");
    if (!mail.SaveAsEml(eml)) {
        ui::prompts().box(QStringLiteral("Система почтовых сообщений не работает\r") + mail.errors().join(u'\r'),
                          QStringLiteral("Ошибка отправки!"), ui::Icon::Exclamation);
        return false;
    }
    // The desktop's opener of the file, run with an argument vector (no shell).
    bool started = false;
    if (mail_runner()) {
        started = mail_runner()(eml);
    } else {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        // Success means that xdg-open was started, not that a mail program took the file. The path
        // goes as an argument of its own, so blanks in it need no quoting.
        started = !opener.isEmpty() && QProcess::startDetached(opener, {eml});
    }
    if (!started) {
        // Nobody is going to read the file now, so it is removed at once.
        QFile::remove(eml);
        ui::prompts().box(QStringLiteral("Почтовая программа не запускается (xdg-open)."),
                          QStringLiteral("Ошибка отправки!"), ui::Icon::Exclamation);
    }
    return started;
}

void pr_sendmail2::Command1_Click() {
    ui::OpenOptions o;
    o.show = false;
    // The picker looks its alias up in the current session, so session a2 has to be current before
    // the form is opened; otherwise it could find another cursor or open the table elsewhere.
    tables::session(a2).make_current();
    auto* picker = qobject_cast<pr_adressbook*>(ui::forms().open(
        QStringLiteral("pr_adressbook"),
        {core::Value::text(QStringLiteral("C_AdressBook")), core::Value::text(QStringLiteral("email"))}, o));
    if (!picker) return;
    QString got;
    // The result is caught from the signal and not read from the picker afterwards, since the form
    // may be gone when run_modal returns. The connection has to be made before that call.
    connect(picker, &pr_adressbook::closing_with, this, [&got](const QString& r) { got = r; });
    QPointer<pr_adressbook> guard(picker);
    ui::prompts().run_modal(picker);
    // The connected lambda refers to the local variable got, so a picker that still exists is cut
    // off before that variable ends.
    if (guard) guard->disconnect(this);
    if (got.isEmpty()) return;
    const QString now = txtDestination->text().trimmed();
    // Addresses already typed are kept and the new ones added: "a" and "b;c" give "a;b;c".
    // Repeated addresses are not filtered out.
    txtDestination->setText(now.isEmpty() ? got : now + u';' + got);
    txtDestination->setFocus();
}

// Shows the log or the address book in a general table form. The form gets just the number 1 as
// its argument, so the table has to be selected and the public variables set before it is opened.
// Returns null when the table cannot be opened.
ui::Form* pr_sendmail2::show_table(bool log) {
    tables::Session& s = tables::session(a2);
    tables::Cursor* c = log ? open_mail_log(s) : open_address_book(s);
    if (!c) {
        ui::prompts().box(QStringLiteral("нет почтовой таблицы"), QStringLiteral("Error"), ui::Icon::Stop);
        return nullptr;
    }
    s.select(c->alias());
    c->go_top();
    // The variable is declared public on first use and overwritten later, so the window can be
    // used again and again in one run.
    auto publish = [](const QString& name, const core::Value& v) {
        if (!core::vars().exists(name)) core::vars().declare_public(name);
        core::vars().set(name, v);
    };
    const int n = c->field_count();
    publish(handover::indexarr, core::Value::number(n, 10, 0));
    if (!core::vars().exists(handover::f_otchetsk)) core::vars().declare_public(handover::f_otchetsk);
    // The array counts from 1, so field 0 goes to element 1. It has at least one element even when
    // the table has no fields.
    auto names = core::vars().dimension(handover::f_otchetsk, std::max(n, 1));
    for (int i = 0; i < n; ++i) names->at(i + 1) = core::Value::text(c->field_name(i).toUpper());
    publish(handover::lc_name, core::Value::text(QStringLiteral("почтовый ящик")));
    publish(handover::a1, core::Value::text(a1));
    publish(handover::a2, core::Value::number(a2, 10, 0));
    publish(handover::a3, core::Value::text(a3));
    publish(handover::a4, core::Value::text(a4));
    // a5 carries the alias of the table to be shown, not the a5 that Init read.
    publish(handover::a5, core::Value::text(log ? QStringLiteral("C_Postemail") : QStringLiteral("C_AdressBook")));
    // These two are declared when missing and otherwise left with the value they have.
    for (const QString& kept : {handover::a6, handover::a7})
        if (!core::vars().exists(kept)) core::vars().declare_public(kept);
    if (log)
        for (const QString& flag : {handover::a13, handover::a15}) publish(flag, core::Value::logical(false));
    s.make_current();
    ui::OpenOptions o;
    o.name = core::unique_name();
    const QString form = log ? QStringLiteral("test_form2nk") : QStringLiteral("brow41");
    ui::Form* shown = nullptr;
    core::step(log ? QStringLiteral("Command3.Click") : QStringLiteral("Command2.Click"), 0,
               QStringLiteral("DO FORM ") + form, [&] { shown = ui::forms().open(form, {core::Value::number(1)}, o); });
    return shown;
}

// The constructor keeps this window on top, where it would cover the table, so it is minimised
// while the form is opened and restored when show_table returns.
void pr_sendmail2::Command2_Click() {
    showMinimized();
    show_table(false);
    showNormal();
}

void pr_sendmail2::Command3_Click() { show_table(true); }

// Closes the two cursors in session a2 if they are open and removes the temporary file if one was
// named. This comes before the base class ends the form, while its members can still be used.
void pr_sendmail2::Destroy() {
    tables::Session& s = tables::session(a2);
    for (const char* alias : {"C_AdressBook", "C_Postemail"})
        if (s.used(QLatin1String(alias))) s.close(QLatin1String(alias));
    if (!ctempfile.isEmpty()) QFile::remove(ctempfile);
    ui::Form::Destroy();
}

}  // namespace reports
