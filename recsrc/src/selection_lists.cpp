// What the selection dialogs list: fields of a table, and its indexes (the
// engine's descriptor files, NDX and NTX files beside a dBASE file, the tags
// of its production index).
#include "selection_lists.h"

#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace recsrc {
namespace {

// The directory part of a path ("" when it has none).
std::string DirectoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An ASCII text in lower case (file names are matched as the file layer
// matches them).
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The descriptor files of an engine table's secondary indexes as the engine
// names them: their directory, the path of each, and the index id that a
// file name of that directory stands for (matched ignoring case, as files
// copied from systems that ignore case are).
class DescriptorNames {
public:
    explicit DescriptorNames(const std::string& table)
    {
        auto add = [&](int id) {
            char path[kIndexFileNameSize] = {};
            if (engine::index_file_name(table.c_str(), id, sizeof path, path) != 0) return;
            paths_[id] = path;
            ids_.emplace(Lower(std::filesystem::path(path).filename().string()), id);
        };
        for (int id = 1; id <= engine::kMaxFields; ++id) add(id);
        for (int n = 1; n <= engine::kMaxComposite; ++n) add(engine::kCompositeBase + n);
        if (!paths_.empty()) directory_ = DirectoryOf(paths_.begin()->second);
    }
    // The directory ("" for the current one) and the path of index id.
    const std::string& Directory() const { return directory_; }
    std::string Path(int id) const
    {
        auto it = paths_.find(id);
        return it == paths_.end() ? std::string() : it->second;
    }
    // The id whose descriptor file is called name, 0 for none.
    int IdOf(const std::string& name) const
    {
        auto it = ids_.find(Lower(name));
        return it == ids_.end() ? 0 : it->second;
    }

private:
    std::map<int, std::string> paths_;
    std::map<std::string, int> ids_;  // lower-case file name to id
    std::string directory_;
};

// Names of the files of dir (directories are no index files), sorted, for
// which match says yes.
template <class Match>
std::vector<std::string> Entries(const std::string& dir, Match match)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::string name = e.path().filename().string();
        if (!e.is_directory(ec) && match(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix)
{
    return name.size() >= suffix.size() &&
           win::equal_ignoring_case(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// The field names of a key joined by "+".
std::string JoinedFieldNames(TZajem& z, const engine::FieldHandle* fields, int count)
{
    std::string joined;
    for (int i = 0; i < count; ++i) {
        char name[engine::kNameBufferSize] = {};
        z.FieldName(fields[i], sizeof name, name);
        if (i) joined += '+';
        joined += name;
    }
    return joined;
}

// What a descriptor file says: the index name, its fields and its id.
struct Described {
    char name[engine::kNameBufferSize] = {};
    int count = 0, caseFlag = 0, id = 0;
    engine::FieldHandle fields[engine::kMaxKeyFields] = {};

    bool Read(const std::string& file)
    {
        return !file.empty() && engine::describe_index_file(file.c_str(), name, &count, &caseFlag, fields, &id) == 0;
    }
};

std::vector<IndexItem> EngineIndexes(TZajem& z, const std::string& table, bool perField, const IndexTexts& texts)
{
    std::vector<IndexItem> items;
    const DescriptorNames names(table);
    if (perField) {
        for (int f = 1;; ++f) {
            char type[10] = {}, name[engine::kNameBufferSize] = {};
            if (z.FieldType(f, sizeof type, type) != 0) break;
            if (!type[0] || !std::strchr("DS$NA", type[0])) continue;
            z.FieldName(f, sizeof name, name);
            Described d;
            if (d.Read(win::find_existing_file(names.Path(f)).string()))
                items.push_back({name, {}, "(" + texts.indexed + ")", d.id, 0});
            else
                items.push_back({name, {}, {}, 0, 1});
        }
    } else {
        for (const std::string& entry : Entries(names.Directory(), [&](const std::string& n) {
                 int id = names.IdOf(n);
                 return id > 0 && id < engine::kCompositeBase;
             })) {
            Described d;
            if (d.Read(names.Directory() + entry)) items.push_back({d.name, {}, {}, d.id, 0});
        }
    }
    if (int keyFields = z.HasPrimaryIndex(); keyFields > 0) {
        std::vector<engine::FieldHandle> key;
        for (int f = 1; f <= keyFields; ++f) key.push_back(static_cast<engine::FieldHandle>(f));
        items.push_back({texts.primaryIndex, {}, "(" + JoinedFieldNames(z, key.data(), keyFields) + ")", -1, 0});
    }
    for (const std::string& entry :
         Entries(names.Directory(), [&](const std::string& n) { return names.IdOf(n) > engine::kCompositeBase; })) {
        Described d;
        if (!d.Read(names.Directory() + entry)) continue;
        std::string what = d.count == 1 ? texts.oneField : JoinedFieldNames(z, d.fields, d.count);
        items.push_back({d.name, {}, "(" + what + ")", d.id, 0});
    }
    return items;
}

std::vector<IndexItem> DbfIndexes(TZajem& z, const std::string& table)
{
    std::vector<IndexItem> items;
    if (z.Kind == KindDbfMdx) {
        auto* mdx = static_cast<MdxIndex*>(z.Index);
        if (!mdx) return items;
        LinkIterator tags(mdx->tags);
        for (Link* l = tags(); l; l = tags()) {
            auto* tag = static_cast<MdxTag*>(l);
            items.push_back({std::string(tag->tag_name.ptr(), tag->tag_name.len()), {}, {}, 0, 0});
        }
        return items;
    }
    const std::string extension = z.Kind == KindDbfNdx ? ".ndx" : ".ntx";
    const std::string dir = DirectoryOf(table);
    for (const std::string& entry :
         Entries(dir, [&](const std::string& n) { return EndsWithIgnoringCase(n, extension); }))
        items.push_back({entry, dir + entry, {}, 0, 0});
    return items;
}

}  // namespace

std::vector<FieldItem> DisplayableFields(TZajem& z)
{
    std::vector<FieldItem> items;
    const char* shown = z.Kind == KindParadox ? "DS$NA" : "DNC";
    for (int f = 1;; ++f) {
        char type[7] = {}, name[64] = {};
        if (z.FieldType(f, sizeof type, type) != 0) break;
        if (!type[0] || !std::strchr(shown, type[0])) continue;
        z.FieldName(f, sizeof name, name);
        items.push_back({name, type});
    }
    return items;
}

std::vector<IndexItem> ListIndexes(TZajem& z, const std::string& table, bool perField, const IndexTexts& texts)
{
    return z.Kind == KindParadox ? EngineIndexes(z, table, perField, texts) : DbfIndexes(z, table);
}

}  // namespace recsrc
