/*
 * Gathers facts about the machine, the folders and the settings file into padded text lines and
 * shows them in a read-only window. Inform registers the window on its first call and opens it
 * through the registry. The constructor calls inform_lines once, so an open window keeps the
 * values of the moment it was built. Processor and memory rows come from Linux /proc, with a
 * fallback when a row is not found.
 */
#include "shell/inform.h"

#include "core/paths.h"
#include "core/program_settings.h"
#include "ui/fonts.h"
#include "ui/forms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QVBoxLayout>
#include <sys/resource.h>

namespace shell {

namespace {

// "Процессор" with its two blanks makes 11 characters and gets 22 points and a blank, so the value
// starts after 34. leftJustified does not cut, so a label over 31 characters pushes its value to
// the right.
QString line(const QString& label, const QString& value) {
    // " Label ....... " : the label and its points fill 34 characters.
    QString l = u' ' + label + u' ';
    l = l.leftJustified(33, u'.') + u' ';
    return l + value;
}

// Takes the first matching row, as /proc/cpuinfo repeats it for each logical processor; where the
// row is absent, as on many ARM systems, the architecture name stands in.
QString cpu_model() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& row : f.readAll().split('\n')) {
            if (row.startsWith("model name")) return QString::fromUtf8(row.mid(row.indexOf(':') + 1)).trimmed();
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

QString meminfo(const char* key) {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& row : f.readAll().split('\n')) {
            if (row.startsWith(key)) {
                // A row such as "MemTotal: 2048 kB" is cut after the colon, trimmed and split at
                // blanks; 2048 becomes 2097152 bytes. Text that is no number gives 0.
                const qint64 kb = row.mid(row.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
                return QString::number(kb * 1024) + QStringLiteral(" байт");
            }
        }
    }
    return QStringLiteral("неизвестно");
}

}  // namespace

QStringList inform_lines() {
    QStringList out;
    QScreen* screen = QApplication::primaryScreen();
    const QString folder = core::default_folder();
    const QStorageInfo disk(folder);
    // Zeroed first, so a failed getrlimit prints 0 and not an undefined value; rlim_cur is the
    // soft limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    out << line(QStringLiteral("Процессор"), cpu_model());
    out << line(QStringLiteral("Дисплей"), QGuiApplication::platformName());
    out << line(
        QStringLiteral("Разрешение дисплея"),
        screen ? QStringLiteral("%1 на %2").arg(screen->size().width()).arg(screen->size().height()) : QString());
    out << line(QStringLiteral("Сетевой диск"), QString::number(disk.bytesTotal()) + QStringLiteral(" байт"));
    out << line(QStringLiteral("Имя компьютера"), QSysInfo::machineHostName());
    out << line(QStringLiteral("Пользователь"), qEnvironmentVariable("USER"));
    out << line(QStringLiteral("Диск по умолчанию"), QDir::toNativeSeparators(disk.rootPath()));
    out << line(QStringLiteral("Текущая папка"), QDir::toNativeSeparators(folder));
    out << line(QStringLiteral("Папка программы"), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    out << line(QStringLiteral("Папка временных файлов"), QDir::toNativeSeparators(QDir::tempPath()));
    out << line(QStringLiteral("Файл ресурсов"), QDir::toNativeSeparators(core::program_settings_path()));
    out << line(QStringLiteral("Максимальное число файлов"), QString::number(files.rlim_cur));
    out << line(QStringLiteral("Текущий принтер"), QPrinterInfo::defaultPrinterName());
    out << line(QStringLiteral("Версия среды"),
                QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())).leftJustified(16));
    out << line(QStringLiteral("Номер среды"), QSysInfo::buildAbi());
    out << line(QStringLiteral("Памяти для внешней программы"), meminfo("MemAvailable"));
    out << line(QStringLiteral("Память среды"), meminfo("MemTotal"));
    out << line(QStringLiteral("Файл конфигурации"), QDir::toNativeSeparators(core::program_settings_path()));
    out << QStringLiteral(" ");
    return out;
}

InformWindow::InformWindow() : ui::Form(QStringLiteral("Inform")), text_(new QPlainTextEdit(this)) {
    set_window_kind(ui::WindowKind::Desktop);
    set_caption(QStringLiteral(" Информация "));
    text_->setObjectName(QStringLiteral("Edit1"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFont font = ui::design_font(QStringLiteral("Courier New"), 10, true);
    text_->setFont(font);
    text_->setPlainText(inform_lines().join(u'\n'));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(text_);
    const QFontMetrics m(font);
    resize(m.horizontalAdvance(u'W') * 130, m.lineSpacing() * 25);
    // Runs after resize because rect() must be final: on a 1920 by 1040 area at 0,0 a 1300 by 500
    // window goes to 959-649 and 519-249, that is 310,270.
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void Inform() {
    if (!ui::forms().is_registered(QStringLiteral("Inform")))
        ui::forms().register_form(QStringLiteral("Inform"), [] { return new InformWindow; });
    ui::forms().open(QStringLiteral("Inform"));
}

}  // namespace shell
