#pragma once
// The Excel export member of every base form (ToExcel). The export itself
// belongs to the report area, which registers its class "export_to_excel"
// by name (ui::register_object_class); without it, export says that it is
// not there yet and answers false. Tests may install a class through set_factory.

#include <QObject>
#include <QVariant>
#include <functional>

namespace shell {

class export_to_excel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool tphoto MEMBER tphoto)
    Q_PROPERTY(bool nlenfile MEMBER nlenfile)
    Q_PROPERTY(bool ncharlen MEMBER ncharlen)
    Q_PROPERTY(bool nstr4 MEMBER nstr4)
    Q_PROPERTY(bool otext MEMBER otext)
    Q_PROPERTY(bool otext2 MEMBER otext2)
public:
    explicit export_to_excel(QObject* parent = nullptr);

    bool tphoto = false, nlenfile = false, ncharlen = false, nstr4 = false, otext = false, otext2 = false;

    // "export" by name: a grid or an open alias (else the selected table), a
    // caption, a view mode, column captions, fform.
    Q_INVOKABLE virtual bool export_(const QVariant& source = {}, const QString& caption = {},
                                     const QVariant& mode = {}, const QVariant& captions = {},
                                     const QString& fform = {});

    // The member every base form creates: the set factory's, else the class
    // registered as "export_to_excel", else this one.
    using Factory = std::function<QObject*(QObject* form)>;
    static void set_factory(Factory f);  // empty brings this class back
    static QObject* create(QObject* form);
};

}  // namespace shell
