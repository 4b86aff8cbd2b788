#include "media/mpv_library.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSaveFile>
#include <dlfcn.h>
#include <memory>
#include <type_traits>

namespace qv {

namespace {

const QString kLoadFailed = QStringLiteral("the media engine library could not be loaded: ");
const QString kEntryPointMissing = QStringLiteral("the media engine library lacks an entry point");

// Calls f(slot, name) for every entry point.
template <typename F>
void forEachEntryPoint(MpvApi& a, F&& f) {
    f(a.create, "mpv_create");
    f(a.set_option_string, "mpv_set_option_string");
    f(a.initialize, "mpv_initialize");
    f(a.terminate_destroy, "mpv_terminate_destroy");
    f(a.observe_property, "mpv_observe_property");
    f(a.set_wakeup_callback, "mpv_set_wakeup_callback");
    f(a.command, "mpv_command");
    f(a.error_string, "mpv_error_string");
    f(a.wait_event, "mpv_wait_event");
    f(a.set_property_string, "mpv_set_property_string");
    f(a.set_property, "mpv_set_property");
    f(a.render_context_create, "mpv_render_context_create");
    f(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    f(a.render_context_render, "mpv_render_context_render");
    f(a.render_context_free, "mpv_render_context_free");
}

// Fills every entry point from a loaded library; false when one is missing.
bool resolveEntryPoints(QLibrary& library, MpvApi& a) {
    bool complete = true;
    forEachEntryPoint(a, [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        complete = complete && slot != nullptr;
    });
    return complete;
}

// The names of the entry points this build needs, for the check's note: a
// build that needs another one checks the library again.
QByteArray entryPointNames() {
    MpvApi unused;
    QByteArray names;
    forEachEntryPoint(unused, [&](auto&, const char* name) {
        if (!names.isEmpty()) names += ' ';
        names += name;
    });
    return names;
}

QLibrary* newEngineLibrary() { return new QLibrary(QStringLiteral("mpv"), 2); }

}  // namespace

const MpvApi& mpvLibrary() {
    static const MpvApi api = [] {
        MpvApi a;
        a.library = newEngineLibrary();
        if (!a.library->load()) {
            a.error = kLoadFailed + a.library->errorString();
        } else if (!resolveEntryPoints(*a.library, a)) {
            a.error = kEntryPointMissing;
        }
        return a;
    }();
    return api;
}

namespace {

// "<path>\n<size>\n<modified ms>\n<entry points>": the engine's file that
// was last found to load with the entry points named, and whether it is
// still that file and this build still needs just those.
QByteArray engineFileRecord(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    return path.toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' + entryPointNames();
}

bool recordStillHolds(const QString& recordFile) {
    QFile file(recordFile);
    if (recordFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray record = file.read(4096);
    const qsizetype end = record.indexOf('\n');
    return end > 0 && record == engineFileRecord(QString::fromUtf8(record.left(end)));
}

void writeRecord(const QString& recordFile, const MpvApi& loaded) {
    Dl_info where{};
    if (recordFile.isEmpty() || !dladdr(reinterpret_cast<void*>(loaded.create), &where) || !where.dli_fname) {
        return;
    }
    const QByteArray record = engineFileRecord(QString::fromLocal8Bit(where.dli_fname));
    QSaveFile file(recordFile);
    if (!record.isEmpty() && file.open(QIODevice::WriteOnly)) {
        file.write(record);
        file.commit();
    }
}

}  // namespace

bool mpvLibraryLoads(QString* error, const QString& recordFile) {
    if (error) {
        error->clear();
    }
    if (recordStillHolds(recordFile)) {
        return true;
    }
    QFile::remove(recordFile);
    std::unique_ptr<QLibrary> library(newEngineLibrary());
    QString failure;
    if (!library->load()) {
        failure = kLoadFailed + library->errorString();
    } else {
        MpvApi probe;
        if (resolveEntryPoints(*library, probe)) {
            writeRecord(recordFile, probe);
        } else {
            failure = kEntryPointMissing;
        }
        // Only the loader's constructors have run, no engine code: the
        // library can go again. Where a player has loaded it already this
        // only drops this handle's count.
        library->unload();
    }
    if (error) {
        *error = failure;
    }
    return failure.isEmpty();
}

}  // namespace qv
