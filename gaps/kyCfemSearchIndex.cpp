#include "gaps/kyCfemSearchIndex.h"

#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"
#include "fem/kyFemElement.h"

#include <algorithm>
#include <cmath>

kyCfemSearchIndex::kyCfemSearchIndex(const kyBdfModel* m) : model(m)
{
    elementStart.push_back(0);
    if (!model)
        return;
    const int nodeCount = model->nodes.size();
    nodes.reserve(size_t(nodeCount));
    bulkIds.reserve(size_t(nodeCount));
    const int* table = model->reader ? model->reader->idMaps[kySPEC_GRID] : nullptr;
    const int tableCount = model->reader ? model->reader->idMapCounts[kySPEC_GRID] : 0;
    std::vector<float> nodeBoxes;
    nodeBoxes.reserve(6 * size_t(nodeCount));
    for (const kyBdfNode* n : model->nodes) {
        nodes.emplace_back(n->x, n->y, n->z);
        const int slot = n->id - 1;
        bulkIds.push_back(!table ? -2 : (slot >= 0 && slot < tableCount ? table[2 * slot] : -1));
        nodeBoxes.insert(nodeBoxes.end(), {n->x, n->y, n->z, n->x, n->y, n->z});
    }
    for (int a = 0; a < 3; ++a) {
        modelBox[a] = INFINITY;
        modelBox[3 + a] = -INFINITY;
    }
    std::vector<float> widened;
    for (const kyFemElement* e : model->elements) {
        const size_t start = elementNodes.size();
        bool valid = true;
        auto add = [&](int id) {
            if (id < 1 || id > nodeCount)
                valid = false;
            else
                elementNodes.push_back(id - 1);
        };
        for (unsigned k = 0; k < e->cornerCount; ++k)
            add(e->corners[k]);
        for (unsigned k = 0; k < e->extraCount; ++k)
            if (e->extras[k] != 0)
                add(e->extras[k]);
        if (!valid || elementNodes.size() == start) {
            // An element naming a node the model does not hold takes no part.
            elementNodes.resize(start);
        }
        elementStart.push_back(int(elementNodes.size()));
        float box[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
        const int c = elementStart.back() - int(start);
        for (int k = 0; k < c; ++k) {
            const kyV3d& v = nodes[size_t(elementNodes[start + size_t(k)])];
            const float xyz[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                box[a] = std::min(box[a], xyz[a]);
                box[3 + a] = std::max(box[3 + a], xyz[a]);
            }
            const kyV3d& w = nodes[size_t(elementNodes[start + size_t((k + 1) % c)])];
            longestEdge = std::max(longestEdge, (w - v).length());
        }
        if (c == 0) {
            // An empty box that contains nothing and lies nowhere near.
            std::fill(box, box + 3, INFINITY);
            std::fill(box + 3, box + 6, INFINITY);
        }
        elementBoxes.insert(elementBoxes.end(), box, box + 6);
        float grow = 0.0f;
        if (c > 0) {
            for (int a = 0; a < 3; ++a) {
                modelBox[a] = std::min(modelBox[a], box[a]);
                modelBox[3 + a] = std::max(modelBox[3 + a], box[3 + a]);
                grow = std::max(grow, box[3 + a] - box[a]);
            }
            grow = 0.05f * grow + 1e-4f;
        }
        for (int a = 0; a < 3; ++a)
            widened.push_back(box[a] - grow);
        for (int a = 0; a < 3; ++a)
            widened.push_back(box[3 + a] + grow);
    }
    nodeTree.build(std::move(nodeBoxes));
    elementTree.build(std::move(widened));
}
