/*
 * Runs the link commands on a clone of the open workbook and hands the finished copy to the
 * controller with replaceWorkbook, so an exception partway leaves the document as it was. update
 * reads through the host and recalculates inline on the calling thread, with the busy flag and
 * status set around the work; changeSource repoints a link and then calls update, while dontUpdate
 * only switches the mode to the cached values.
 */
#include "window/documents/link_commands.h"

#include <algorithm>
#include <exception>

#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "window/documents/file_rules.h"

namespace qz {

LinkCommands::LinkCommands(DocumentController& controller, HostApi* host, QObject* parent)
    : QObject(parent), c_(controller), host_(host) {}

void LinkCommands::updateAll() { update(std::nullopt); }

void LinkCommands::updateOne(int linkIndex) { update(linkIndex); }

void LinkCommands::update(std::optional<int> linkIndex) {
    const Workbook* current = c_.workbook();
    if (!current) return;
    c_.setBusy(true);
    c_.setStatus(kUpdatingLinksStatus);
    ReadBytesFn readBytes = [this](const std::string& path) -> std::string {
        // Without a host every read throws at once, so the update ends in the failure branch
        // below.
        if (!host_) throw HostError(QString());
        const QByteArray bytes = host_->read_file_bytes(QString::fromStdString(path));
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    const ReadWorkbookFn readWorkbook = [](const std::string& bytes, const std::string& name) {
        return readXlsx(bytes, name);
    };
    QString failure;
    int missing = 0;
    try {
        Workbook copy = cloneWorkbook(*current);
        if (!linkIndex) {
            updateLinks(copy, readBytes, readWorkbook);
        } else if (copy.externalLinks) {
            auto& links = *copy.externalLinks;
            // Matches the link's own index field, not its position in the list. An index that is
            // not found leaves the copy unchanged, which is still installed and reported as
            // updated.
            auto it = std::find_if(links.begin(), links.end(), [&](const ExternalLink& l) { return l.index == *linkIndex; });
            if (it != links.end()) {
                // Resolve this link alone on a side copy, then merge it back by index.
                Workbook one = cloneWorkbook(copy);
                // The side copy holds only this link, so updateLinks reads just its file; the
                // resolved entry replaces the original in place, the side copy's external books
                // and live mode carry over, and one recalculation follows.
                one.externalLinks = std::vector<ExternalLink>{*it};
                const std::vector<ExternalLink> resolved = updateLinks(one, readBytes, readWorkbook);
                if (!resolved.empty()) *it = resolved.front();
                copy.externalBooks = std::move(one.externalBooks);
                copy.externalMode = "live";
                recalculate(copy);
            }
        }
        // Counted over the links after the update: three links with one "missing" give 1 and
        // "Updated links; 1 file could not be found."
        if (copy.externalLinks)
            missing = static_cast<int>(std::count_if(copy.externalLinks->begin(), copy.externalLinks->end(),
                                                     [](const ExternalLink& l) { return l.status == "missing"; }));
        c_.replaceWorkbook(std::move(copy));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // An exception with empty text falls back to the generic failure text, so the status line
        // never goes blank.
        if (failure.isEmpty()) failure = kLinksFailedStatus;
    }
    c_.setBusy(false);
    // On failure the banner stays up and linksChanged is not emitted.
    if (!failure.isNull()) return c_.setStatus(failure);
    c_.setLinksBanner(false);
    c_.setStatus(linksUpdatedStatus(missing));
    emit linksChanged();
}

void LinkCommands::changeSource(int linkIndex) {
    if (!c_.workbook() || !host_) return;
    const std::optional<QString> path = host_->openWorkbookDialog();
    if (!path) return;
    Workbook copy = cloneWorkbook(*c_.workbook());
    // The repointed copy is installed before update runs, because update clones whatever the
    // controller holds. A cancelled file dialog returns earlier with nothing changed.
    changeLinkSource(copy, linkIndex, path->toStdString());
    c_.replaceWorkbook(std::move(copy));
    update(linkIndex);
}

void LinkCommands::dontUpdate() {
    const Workbook* current = c_.workbook();
    if (!current) return;
    Workbook copy = cloneWorkbook(*current);
    copy.externalMode = "cached";
    c_.replaceWorkbook(std::move(copy));
    c_.setLinksBanner(false);
    c_.setStatus(kKeptValuesStatus);
    emit linksChanged();
}

}  // namespace qz
