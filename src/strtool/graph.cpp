// graph.cpp -- strtool graph: the music's structure drawn by Graphviz (layout and rendering are
// Graphviz's own): segments, their rules, the entry points of the cues
#include <graphviz/gvc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Streamer/stream_file.h"
#include "strtool/tool.h"

// Where the music starts: the position after opening (no cue) and, for each branch key a cue may
// carry, the target that the engine's jump search finds first.
struct GraphEntry {
    std::string label;  // "start", "cue 5"
    uint32_t segment;
};

// The successor the engine takes when no branch is requested and no alternative applies.
static uint32_t graph_default_successor(uint32_t index, uint32_t count)
{
    return count >= 2 && index < count - 2 ? index + 1 : 0;
}

// As the jump does it: from position 0, each segment's branches in table order, then the next
// segment (the last one is never searched, as in succession), at most segment_count visits.
static bool graph_jump_target(uint8_t key, uint32_t* target)
{
    uint32_t count = stream_file.header->segment_count;
    uint32_t i = 0;
    for (uint32_t visits = 0; visits < count; visits++) {
        const Segment& s = stream_file.segments[i];
        for (uint32_t b = 0; b < s.branches; b++) {
            const Branch& r = stream_file.branches[s.first_branch + b];
            if (r.key == key) {
                *target = target_of(r);
                return *target < count;
            }
        }
        i = i + 1 >= count - 1 ? 0 : i + 1;
    }
    return false;
}

static std::vector<GraphEntry> graph_entries()
{
    std::vector<GraphEntry> entries = {{"start", 0}};
    std::map<uint32_t, std::string> by_target;
    bool seen[128] = {};
    for (uint32_t b = 0; b < stream_file.header->branch_count; b++) {
        uint8_t key = stream_file.branches[b].key;
        uint32_t target;
        if (key >= 128 || key == BRANCH_END || key == BRANCH_RETURN || seen[key])
            continue;
        seen[key] = true;
        if (graph_jump_target(key, &target))
            entries.push_back({"cue " + std::to_string(key), target});
    }
    return entries;
}

// One rule of a segment as it is drawn.
struct GraphEdge {
    uint32_t to;
    std::string label;
    bool branch;  // taken only on a branch request
    bool dashed;  // the default successor
};

// The rules that can ever apply, in the order the successor choice reads them: named branches up
// to a return; then the alternatives, else the default successor, unless a return ended it.
static void graph_rules(uint32_t index, std::vector<GraphEdge>* edges, bool* ends, bool* returns)
{
    const Segment& s = stream_file.segments[index];
    *ends = *returns = false;
    edges->clear();
    for (uint32_t b = 0; b < s.branches && !*returns; b++) {
        const Branch& r = stream_file.branches[s.first_branch + b];
        if (r.key == BRANCH_END)
            *ends = true;
        else if (r.key == BRANCH_RETURN)
            *returns = true;
        else
            edges->push_back({target_of(r), "key " + std::to_string(r.key), true, false});
    }
    if (*returns)
        return;
    for (uint32_t a = 0; a < s.alternatives; a++) {
        const Alternative& r = stream_file.alternatives[s.first_alternative + a];
        edges->push_back({target_of(r), "level " + std::to_string(r.key), false, false});
    }
    if (s.alternatives == 0)
        edges->push_back({graph_default_successor(index, stream_file.header->segment_count), "", false, true});
}

// With more entries than this, the clusters are stacked rather than set side by side.
static constexpr size_t GRAPH_STACK_FROM = 10;

static void graph_set(void* object, const char* name, const std::string& value)
{
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

static Agnode_t* graph_node(Agraph_t* g, const std::string& name)
{
    return agnode(g, const_cast<char*>(name.c_str()), 1);
}

static Agedge_t* graph_edge(Agraph_t* g, Agnode_t* from, Agnode_t* to)
{
    return agedge(g, from, to, nullptr, 1);
}

// Each segment goes to the cluster of the first entry that reaches it without a branch request:
// by alternatives and default successors, the music a cue plays until it is steered elsewhere.
static std::vector<int> graph_clusters(const std::vector<GraphEntry>& entries)
{
    uint32_t count = stream_file.header->segment_count;
    std::vector<int> owner(count, -1);
    std::vector<GraphEdge> edges;
    bool ends, returns;
    for (size_t e = 0; e < entries.size(); e++) {
        std::vector<uint32_t> todo = {entries[e].segment};
        while (!todo.empty()) {
            uint32_t at = todo.back();
            todo.pop_back();
            if (owner[at] >= 0)
                continue;
            owner[at] = int(e);
            graph_rules(at, &edges, &ends, &returns);
            for (const GraphEdge& edge : edges)
                if (edge.to < count && owner[edge.to] < 0 && !edge.branch)
                    todo.push_back(edge.to);
        }
    }
    return owner;
}

static Agraph_t* graph_build(const char* title)
{
    const StreamHeader& h = *stream_file.header;
    Agraph_t* g = agopen(const_cast<char*>("music"), Agdirected, nullptr);
    graph_set(g, "label", title);
    graph_set(g, "labelloc", "t");
    graph_set(g, "fontname", "sans-serif");
    graph_set(g, "nodesep", "0.25");
    graph_set(g, "ranksep", "0.35");
    graph_set(g, "newrank", "true");
    agattr(g, AGNODE, const_cast<char*>("fontname"), const_cast<char*>("sans-serif"));
    agattr(g, AGNODE, const_cast<char*>("fontsize"), const_cast<char*>("11"));
    agattr(g, AGEDGE, const_cast<char*>("fontname"), const_cast<char*>("sans-serif"));
    agattr(g, AGEDGE, const_cast<char*>("fontsize"), const_cast<char*>("9"));

    std::vector<GraphEntry> entries = graph_entries();
    std::vector<int> owner;
    if (entries.size() > 1)
        owner = graph_clusters(entries);
    // Many clusters side by side make a strip too wide to read: they are stacked instead.
    if (entries.size() > GRAPH_STACK_FROM)
        graph_set(g, "rankdir", "LR");
    std::vector<Agraph_t*> clusters(entries.size(), nullptr);

    double bytes_per_second = double(h.bits / 8) * h.channels * h.rate;
    std::vector<Agnode_t*> nodes(h.segment_count);
    for (uint32_t i = 0; i < h.segment_count; i++) {
        Agraph_t* parent = g;
        if (!owner.empty() && owner[i] >= 0) {
            Agraph_t*& cluster = clusters[size_t(owner[i])];
            if (!cluster) {
                std::string name = "cluster_" + std::to_string(owner[i]);
                cluster = agsubg(g, const_cast<char*>(name.c_str()), 1);
                graph_set(cluster, "label", "from " + entries[size_t(owner[i])].label);
                graph_set(cluster, "style", "rounded");
                graph_set(cluster, "color", "gray60");
            }
            parent = cluster;
        }
        const Segment& s = stream_file.segments[i];
        char label[64];
        snprintf(label, sizeof label, "%u\\n%.2f s", i,
                 bytes_per_second > 0 ? (s.audio_end - s.audio_start) / bytes_per_second : 0.0);
        nodes[i] = graph_node(parent, "s" + std::to_string(i));
        graph_set(nodes[i], "label", label);
        graph_set(nodes[i], "shape", "box");
        graph_set(nodes[i], "style", "rounded");
    }

    // Cues that find the same segment share one marker, beside it in its cluster.
    std::map<uint32_t, std::string> markers;
    for (const GraphEntry& e : entries)
        markers[e.segment] += (markers[e.segment].empty() ? "" : "\\n") + e.label;
    for (const auto& m : markers) {
        Agraph_t* parent = owner.empty() || owner[m.first] < 0 ? g : clusters[size_t(owner[m.first])];
        Agnode_t* marker = graph_node(parent, "entry" + std::to_string(m.first));
        graph_set(marker, "label", m.second);
        graph_set(marker, "shape", "cds");
        graph_set(marker, "style", "filled");
        graph_set(marker, "fillcolor", "palegreen");
        graph_set(nodes[m.first], "style", "rounded,bold,filled");
        graph_set(nodes[m.first], "fillcolor", "honeydew");
        graph_edge(g, marker, nodes[m.first]);
    }

    std::vector<GraphEdge> edges;
    bool ends, returns;
    for (uint32_t i = 0; i < h.segment_count; i++) {
        graph_rules(i, &edges, &ends, &returns);
        for (const GraphEdge& edge : edges) {
            if (edge.to >= h.segment_count)
                continue;
            Agedge_t* e = graph_edge(g, nodes[i], nodes[edge.to]);
            // A branch's key sits at its head, where the edges that cross between clusters end.
            if (edge.branch) {
                graph_set(e, "headlabel", edge.label);
                graph_set(e, "color", "royalblue");
                graph_set(e, "fontcolor", "royalblue");
                graph_set(e, "labelfontcolor", "royalblue");
                graph_set(e, "labeldistance", "2.2");
                graph_set(e, "labelangle", "-35");
            } else if (!edge.label.empty()) {
                graph_set(e, "label", edge.label);
            }
            if (edge.dashed)
                graph_set(e, "style", "dashed");
            // Rank by index: only edges that go forward place their target lower down.
            if (edge.to <= i)
                graph_set(e, "constraint", "false");
        }
        for (int marker = 0; marker < 2; marker++) {
            if (!(marker ? returns : ends))
                continue;
            std::string name = std::string(marker ? "return" : "end") + std::to_string(i);
            Agnode_t* n = graph_node(agraphof(nodes[i]), name);
            graph_set(n, "label", marker ? "return" : "end");
            graph_set(n, "shape", marker ? "invhouse" : "doublecircle");
            graph_set(n, "fontsize", "9");
            graph_set(n, "margin", "0.02");
            graph_set(n, "style", "filled");
            graph_set(n, "fillcolor", marker ? "lightyellow" : "mistyrose");
            graph_edge(g, nodes[i], n);
        }
    }
    return g;
}

// The Graphviz format that an output name asks for, by its extension.
static const char* graph_format(const std::string& out)
{
    size_t dot = out.rfind('.');
    std::string ext = dot == std::string::npos ? "" : out.substr(dot);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".svg" ? "svg" : ext == ".png" ? "png" : ext == ".dot" ? "canon" : nullptr;
}

bool strtool_graph(const char* path, const char* out, std::string* error)
{
    const char* format = graph_format(out);
    if (!format)
        return tool_fail(error, "%s: the picture's name must end in .svg, .png or .dot", out);
    char dos[4096];
    if (!tool_engine_path(path, dos, sizeof dos, error) || !tool_output_is_not_input(out, path, error))
        return false;
    if (load_stream_file(dos) != 0) {
        return tool_fail(error, "%s: refused by the loader", path);
    }
    if (stream_file.header->segment_count == 0) {
        unload_stream_file();
        return tool_fail(error, "%s holds no music to draw", path);
    }
    std::string title(path);
    size_t slash = title.rfind('/');
    if (slash != std::string::npos)
        title = title.substr(slash + 1);
    Agraph_t* g = graph_build(title.c_str());
    unload_stream_file();

    GVC_t* gvc = gvContext();
    char* data = nullptr;
    unsigned int length = 0;
    bool drawn = gvLayout(gvc, g, "dot") == 0 && gvRenderData(gvc, g, format, &data, &length) == 0 && data;
    bool written = drawn && tool_write_output(out, data, length, error);
    if (data)
        gvFreeRenderData(data);
    gvFreeLayout(gvc, g);
    agclose(g);
    gvFreeContext(gvc);
    if (!drawn)
        return tool_fail(error, "Graphviz could not draw %s as %s", path, format);
    return written;
}
