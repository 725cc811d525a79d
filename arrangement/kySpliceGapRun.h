#pragma once
// Random initial gaps of a four-part splice joint (parts named exactly
// "skin", "splice", "bar" and "corners"): per test a total field T over the
// skin's contact nodes and a field W over the splice's, both laid into the
// model's X-Z plane; in every sub-area with a skin node the gap skin-splice
// becomes W, splice-bar and splice-corners T - W, and without a splice node
// skin-bar and skin-corners T, so the gaps of a stack add up to T. Cloud
// mode writes "testGap_<k>.bin" and the net's text files "txt_testGap<k>..."
// into "<data>/gaps_TEST/randgap_for_W36_..." and leaves the model as it
// was; otherwise one test stays in the model (calculation outdated).

#include "arrangement/kyRandomGapRun.h"

class kyNetScene;

class kySpliceGapRun
{
public:
    struct Roles {
        int skin = -1, splice = -1, bar = -1, corners = -1;
    };
    // The four roles (among the scene's parts, the last of each name);
    // false, with error, unless the scene has exactly four parts and every
    // name is found.
    static bool findRoles(const kyNetScene& scene, Roles& roles, QString* error = nullptr);

    // settings: field parameters, isotropic, tests and cloud are used; the
    // slot parts, plane, shear and modulation are not. Outcome.started is
    // false (with the cloud folder already made) when the scene has no
    // sub-areas or not the four roles; error then says why.
    static kyRandomGapRun::Outcome generate(kyNetScene& scene, const kyRandomGapRun::Settings& settings,
                                            const QString& dataPath, unsigned seed,
                                            const kyRandomGapRun::Progress& progress = kyRandomGapRun::Progress(),
                                            QString* error = nullptr);
};
