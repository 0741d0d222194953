// Standard button texts in a module's language, from Qt's own translations.
#include <tarvello/platform/win/buttontext.h>
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/respack.h>

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>

#include <map>
#include <memory>
#include <mutex>

namespace win {

namespace {

QDialogButtonBox::StandardButton qt_button(StandardButton b) {
    switch (b) {
        case StandardButton::Ok:
            return QDialogButtonBox::Ok;
        case StandardButton::Cancel:
            return QDialogButtonBox::Cancel;
        case StandardButton::Yes:
            return QDialogButtonBox::Yes;
        case StandardButton::No:
            return QDialogButtonBox::No;
        case StandardButton::Abort:
            return QDialogButtonBox::Abort;
        case StandardButton::Retry:
            return QDialogButtonBox::Retry;
        case StandardButton::Ignore:
            return QDialogButtonBox::Ignore;
        case StandardButton::Help:
            return QDialogButtonBox::Help;
    }
    return QDialogButtonBox::Ok;
}

// The English text of a standard button, as Qt's translations know it.
const char* english_text(StandardButton b) {
    switch (b) {
        case StandardButton::Ok:
            return "OK";
        case StandardButton::Cancel:
            return "Cancel";
        case StandardButton::Yes:
            return "&Yes";
        case StandardButton::No:
            return "&No";
        case StandardButton::Abort:
            return "Abort";
        case StandardButton::Retry:
            return "Retry";
        case StandardButton::Ignore:
            return "Ignore";
        case StandardButton::Help:
            return "Help";
    }
    return "";
}

// The toolkit's own text (translated with Qt's translations when the
// program installs them).
QString toolkit_text(StandardButton b) {
    QDialogButtonBox box;
    return box.addButton(qt_button(b))->text();
}

// Qt's own translation of its texts into locale ("de", "de_AT"), loaded
// once per locale from Qt's translations directory; nullptr when the
// locale is no plain locale name or Qt has no translation for it.
const QTranslator* qt_translator(const QString& locale) {
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]{2,4})?$"));
    if (!kPlain.match(locale).hasMatch()) return nullptr;
    static std::mutex mutex;
    static auto* loaded = new std::map<QString, std::unique_ptr<QTranslator>>;  // kept for the process
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, is_new] = loaded->try_emplace(locale);
    if (is_new) {
        auto t = std::make_unique<QTranslator>();
        if (t->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            it->second = std::move(t);
    }
    return it->second.get();
}

}  // namespace

std::string standard_button_text(StandardButton button, const std::string& locale_name) {
    const QString locale = QString::fromStdString(locale_name);
    if (locale.isEmpty()) return toolkit_text(button).toStdString();
    const char* source = english_text(button);
    if (locale.startsWith(QLatin1String("en"), Qt::CaseInsensitive)) return source;
    if (const QTranslator* t = qt_translator(locale)) {
        QString text = t->translate("QPlatformTheme", source);
        if (!text.isEmpty()) return text.toStdString();
    }
    return toolkit_text(button).toStdString();
}

std::string module_locale(const Module* module) {
    const std::string* locale = module ? module->string(IDS_PACK_LOCALE) : nullptr;
    return locale ? *locale : std::string();
}

}  // namespace win
