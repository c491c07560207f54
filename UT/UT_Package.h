/// UT_Package::Package: one configuration package, a JSON file of settings.
///
///     auto package = std::make_shared<UT_Package::Package>("/opt/packages", "tools.json");
///     package->parse();                     // the file into settings
///     package->evaluate();                  // $QUILLON_PACKAGE_PATH, enable, show, order ...
///     package->registerPackage(variables);  // every package of a pass registers first
///     package->process(variables);          // requires/recommends, then the assignments
///
/// A file that is not JSON or holds no object leaves the package without settings (the package
/// log says "Syntax error in ..."), still enabled; a value of the wrong form drops only its own
/// entry. Nothing a file holds stops the loading of the others.
/// Short of memory, parse lets std::bad_alloc out or logs the error (a read of the JSON that
/// failed says "Syntax error in ..."); a file that exists is never taken for a missing one.
#pragma once

#include "UT_IStream.h"
#include "UT_JSONReader.h"
#include "UT_PackageSetting.h"

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <limits>
#include <memory>

namespace UT_Package
{

/// Variable name to the expanded texts that a package's entries give it.
using EnvironmentMap = boost::unordered_map<UT_StringHolder, UT_StringArray>;

class Package : public Setting
{
public:
    /// The shared empty package: no path, not enabled.
    Package();
    Package(const UT_StringHolder& folder, const UT_StringHolder& fileName);
    ~Package() override;

    void prepare() override {}
    void parse() override;
    void evaluate() override;
    void registerPackage(Variables& variables) override;
    void process(Variables& variables) override;
    void finish() override {}

    int64_t processOrder = std::numeric_limits<int64_t>::max();
    uint32_t pathHash = 0;
    UT_Array<std::shared_ptr<Setting>> settings;
    UT_StringHolder folder;
    UT_StringHolder filePath;
    UT_StringHolder name;
    UT_StringHolder version;
    bool enabled = true;
    bool loadOnce = false;
    bool autoLoad = false;
    bool show = true;
    bool locked = false;

    Log& ownLog() noexcept { return myOwnLog; }
    const Log& ownLog() const noexcept { return myOwnLog; }
    /// The reader's error texts of the last parse.
    const UT_JSONReader& reader() const noexcept { return myReader; }

    /// The texts every named entry of every setting gives, expanded (see collectEntryValues).
    EnvironmentMap environment() const;

    /// Reads JSON text held in memory as the file's content (filePath names it in messages).
    void parseText(const char* data, int64_t length);

private:
    void parseTree(bool readOk, const UT_JSONNode& root, const UT_StringArray& readerErrors);
    void settingStep(std::shared_ptr<Setting> setting);

    UT_IFStream myStream;
    UT_JSONReader myReader;
    Log myOwnLog;
};

} // namespace UT_Package
