// The window's side of the bot tools: the open workbook, bot changes applied
// as one undoable edit (saved at once when the workbook was saved and clean),
// a new unsaved workbook, and other workbook files through the host commands
// with a backup copy before every write. One per window.
//
// Any thread may call it: what reads or changes the window (open, held,
// applyLive, openUnsaved) runs on the window's thread, the caller waiting for
// it; reading and writing other files runs on the caller's thread, so a tool
// call made off the interface thread keeps the window responsive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "services/activity/activity_model.h"
#include "services/bots/bot_document_adapter.h"
#include "services/bots/bot_files.h"
#include "window/controller/document_controller.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

namespace qz {

class DocumentFiles;

class WindowBotAdapter : public BotDocumentAdapter {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `host` may be null: no files can then be reached. `now` names backup copies.
    WindowBotAdapter(DocumentController& controller, DocumentFiles& files, HostApi* host, std::shared_ptr<PrefStore> prefs,
                     Clock now = [] { return std::chrono::system_clock::now(); });

    std::optional<OpenWorkbook> open() override;
    bool held() override;
    bool applyLive(Workbook wb, const std::string& description) override;
    bool openUnsaved(Workbook wb) override;

    // These touch only the host, never the window: they may run on a worker thread.
    std::vector<std::string> roots() override;
    std::vector<std::string> listFiles(const std::string& root, const std::string& ext, bool recursive,
                                       std::uint64_t limit) override;
    Workbook readWorkbook(const std::string& path) override;
    void writeWorkbook(const std::string& path, Workbook wb) override;
    bool exists(const std::string& path) override;

private:
    BotFileAccess hostFiles();
    bool applyLiveHere(Workbook wb, const std::string& description);
    // Runs `f` on the controller's thread and answers its result (or rethrows).
    template <class F>
    auto onWindowThread(F f) -> decltype(f());

    DocumentController& c_;
    DocumentFiles& files_;
    HostApi* host_;
    std::shared_ptr<PrefStore> prefs_;
    Clock now_;
};

}  // namespace qz
