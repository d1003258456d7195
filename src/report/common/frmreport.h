#pragma once
// frmreport: the base window of the preview's dialogs (find, go to page,
// proof sheet). It carries the run object's dialog icon, shows tool tips,
// and takes its texts from the active run object (the global _gopreview)
// by localisation key.

#include "ui/form.h"

#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace reports {

// The active run object (_gopreview); null when there is none.
QObject* active_preview_helper();
// The text of a localisation key as the active run object's GetLoc gives it
// (an empty text stays empty). Without a run object, or when it cannot give
// texts, the key's English text, so that the dialogs still work.
QString preview_text(const QString& key);
// The English text of the keys the dialogs use; "" for any other key.
QString english_text(const QString& key);
// A member of the active run object; fallback when there is none or it lacks it.
core::Value preview_member(const QString& name, const core::Value& fallback);

class frmreport : public ui::Form {
    Q_OBJECT
public:
    explicit frmreport(const QString& design_name, QWidget* parent = nullptr);

    // Where a dialog of that size goes over a top-level preview window whose
    // visible area is view_port: its middle, whole pixels.
    static QPoint over_view_port(const QRect& view_port, const QSize& own);
    // Places the window: over the preview's visible area when the preview is
    // a top-level window, else centred on the screen.
    void place_for(QWidget* preview);
    // Whether the preview is a top-level window (ShowWindow 2).
    static bool is_top_level_preview(QWidget* preview);
};

}  // namespace reports
