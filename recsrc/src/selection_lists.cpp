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
std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An ASCII text in lower case (file names are matched as the file layer
// matches them).
std::string lower(std::string text) {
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
    explicit DescriptorNames(const std::string& table) {
        auto add = [&](int id) {
            char path[kIndexFileNameSize] = {};
            if (engine::index_file_name(table.c_str(), id, sizeof path, path) != 0) return;
            paths_[id] = path;
            ids_.emplace(lower(std::filesystem::path(path).filename().string()), id);
        };
        for (int id = 1; id <= engine::kMaxFields; ++id)
            add(id);
        for (int n = 1; n <= engine::kMaxComposite; ++n)
            add(engine::kCompositeBase + n);
        if (!paths_.empty()) directory_ = directory_of(paths_.begin()->second);
    }
    // The directory ("" for the current one) and the path of index id.
    const std::string& directory() const { return directory_; }
    std::string path(int id) const {
        auto it = paths_.find(id);
        return it == paths_.end() ? std::string() : it->second;
    }
    // The id whose descriptor file is called name, 0 for none.
    int id_of(const std::string& name) const {
        auto it = ids_.find(lower(name));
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
std::vector<std::string> entries(const std::string& dir, Match match) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::string name = e.path().filename().string();
        if (!e.is_directory(ec) && match(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ends_with_ignoring_case(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() &&
           win::equal_ignoring_case(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// The field names of a key joined by "+".
std::string joined_field_names(TZajem& z, const engine::FieldHandle* fields, int count) {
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
    int count = 0, case_flag = 0, id = 0;
    engine::FieldHandle fields[engine::kMaxKeyFields] = {};

    bool read(const std::string& file) {
        return !file.empty() && engine::describe_index_file(file.c_str(), name, &count, &case_flag, fields, &id) == 0;
    }
};

std::vector<IndexItem> engine_indexes(TZajem& z, const std::string& table, bool perField, const IndexTexts& texts) {
    std::vector<IndexItem> items;
    const DescriptorNames names(table);
    if (perField) {
        for (int f = 1;; ++f) {
            char type[10] = {}, name[engine::kNameBufferSize] = {};
            if (z.FieldType(f, sizeof type, type) != 0) break;
            if (!type[0] || !std::strchr("DS$NA", type[0])) continue;
            z.FieldName(f, sizeof name, name);
            Described d;
            if (d.read(win::find_existing_file(names.path(f)).string()))
                items.push_back({name, {}, "(" + texts.indexed + ")", d.id, 0});
            else
                items.push_back({name, {}, {}, 0, 1});
        }
    } else {
        for (const std::string& entry : entries(names.directory(), [&](const std::string& n) {
                 int id = names.id_of(n);
                 return id > 0 && id < engine::kCompositeBase;
             })) {
            Described d;
            if (d.read(names.directory() + entry)) items.push_back({d.name, {}, {}, d.id, 0});
        }
    }
    if (int key_fields = z.HasPrimaryIndex(); key_fields > 0) {
        std::vector<engine::FieldHandle> key;
        for (int f = 1; f <= key_fields; ++f)
            key.push_back(static_cast<engine::FieldHandle>(f));
        items.push_back({texts.primary_index, {}, "(" + joined_field_names(z, key.data(), key_fields) + ")", -1, 0});
    }
    for (const std::string& entry :
         entries(names.directory(), [&](const std::string& n) { return names.id_of(n) > engine::kCompositeBase; })) {
        Described d;
        if (!d.read(names.directory() + entry)) continue;
        std::string what = d.count == 1 ? texts.one_field : joined_field_names(z, d.fields, d.count);
        items.push_back({d.name, {}, "(" + what + ")", d.id, 0});
    }
    return items;
}

std::vector<IndexItem> dbf_indexes(TZajem& z, const std::string& table) {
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
    const std::string dir = directory_of(table);
    for (const std::string& entry :
         entries(dir, [&](const std::string& n) { return ends_with_ignoring_case(n, extension); }))
        items.push_back({entry, dir + entry, {}, 0, 0});
    return items;
}

}  // namespace

std::vector<FieldItem> displayable_fields(TZajem& z) {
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

std::vector<IndexItem> list_indexes(TZajem& z, const std::string& table, bool perField, const IndexTexts& texts) {
    return z.Kind == KindParadox ? engine_indexes(z, table, perField, texts) : dbf_indexes(z, table);
}

}  // namespace recsrc
