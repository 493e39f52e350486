// SPDX-License-Identifier: MIT
// The addon's settings as fcitx5 describes, stores and shows them.
#pragma once

#include <fcitx-config/configuration.h>
#include <fcitx-config/option.h>

#include <string>

#include "settings.h"

FCITX_CONFIGURATION(
    MorvaneFcitxConfig,
    fcitx::Option<int, fcitx::IntConstrain> pageSize{
        this, "PageSize", "Candidates per page", FrontendSettings().page_size,
        fcitx::IntConstrain(FrontendSettings::kMinPageSize, FrontendSettings::kMaxPageSize)};
    fcitx::Option<bool> prediction{this, "Prediction", "Offer the next words after a commit",
                                   FrontendSettings().prediction};
    fcitx::Option<bool> punctuation{this, "ChinesePunctuation",
                                    "Chinese punctuation in Chinese mode",
                                    FrontendSettings().punctuation};
    fcitx::Option<std::string> userDict{
        this, "UserDictionary", "User dictionary (empty: $XDG_DATA_HOME/morvane/user.dict)", ""};
    fcitx::Option<std::string> systemDict{this, "SystemDictionary",
                                          "System dictionary (empty: the installed one)", ""};
    fcitx::Option<std::string> fuzzyPairs{
        this, "FuzzyPairs",
        "Fuzzy pinyin, comma-separated: z=zh c=ch s=sh n=l r=l f=h an=ang en=eng in=ing "
        "ian=iang uan=uang",
        ""};
    fcitx::Option<std::string> corrections{
        this, "Corrections", "Slip corrections, comma-separated: ign uei iou uen v", ""};);

// The shared settings record of the stored configuration.
FrontendSettings to_frontend_settings(const MorvaneFcitxConfig &config);
