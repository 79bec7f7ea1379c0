// The view-preference store: texts under dotted keys, shared by every window
// of the process. Backed by QSettings; when the store cannot be used, reads
// give nothing (callers fall back to defaults) and writes are skipped.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace qz {

class PrefStore {
public:
    // The user's store for this application.
    static std::shared_ptr<PrefStore> forUser();
    // A store in one file (tests, or a private profile).
    static std::shared_ptr<PrefStore> atPath(const QString& iniPath);
    // A store that is never available.
    static std::shared_ptr<PrefStore> unavailable();

    explicit PrefStore(std::unique_ptr<QSettings> settings);
    ~PrefStore();

    std::optional<QString> get(const QString& key) const;
    void set(const QString& key, const QString& value);
    void remove(const QString& key);

private:
    bool usable() const;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace qz
