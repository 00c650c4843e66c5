#include "autoquit/known_apps.h"

namespace corvane {

namespace {

std::vector<KnownAppInfo> makeRows()
{
    using enum AppCategory;
    using enum IdleBehavior;
    return {
        { "com.apple.Safari", "Safari", browser, safeToQuit },
        { "com.google.Chrome", "Google Chrome", browser, safeToQuit },
        { "org.mozilla.firefox", "Firefox", browser, safeToQuit },
        { "company.thebrowser.Browser", "Arc", browser, safeToQuit },
        { "com.brave.Browser", "Brave Browser", browser, safeToQuit },
        { "com.microsoft.edgemac", "Microsoft Edge", browser, safeToQuit },
        { "com.operasoftware.Opera", "Opera", browser, safeToQuit },
        { "com.vivaldi.Vivaldi", "Vivaldi", browser, safeToQuit },
        { "org.chromium.Chromium", "Chromium", browser, safeToQuit },
        { "com.nickvision.nickvision-browser", "Orion", browser, safeToQuit },
        { "com.apple.Safari.WebApp", "Safari Web App", browser, safeToQuit },
        { "com.figma.Desktop", "Figma", creative, safeToQuit },
        { "com.bohemiancoding.sketch3", "Sketch", creative, safeToQuit },
        { "com.adobe.Photoshop", "Adobe Photoshop", creative, cautious },
        { "com.adobe.Illustrator", "Adobe Illustrator", creative, cautious },
        { "com.adobe.PremierePro", "Adobe Premiere Pro", creative, cautious },
        { "com.adobe.AfterEffects", "Adobe After Effects", creative, cautious },
        { "com.adobe.LightroomClassicCC7", "Adobe Lightroom Classic", creative, cautious },
        { "com.adobe.Lightroom", "Adobe Lightroom", creative, cautious },
        { "com.adobe.InDesign", "Adobe InDesign", creative, cautious },
        { "com.adobe.xd", "Adobe XD", creative, safeToQuit },
        { "com.adobe.Reader", "Adobe Acrobat Reader", creative, safeToQuit },
        { "com.adobe.Acrobat.Pro", "Adobe Acrobat Pro", creative, safeToQuit },
        { "com.seriflabs.affinityphoto2", "Affinity Photo 2", creative, cautious },
        { "com.seriflabs.affinitydesigner2", "Affinity Designer 2", creative, cautious },
        { "com.seriflabs.affinitypublisher2", "Affinity Publisher 2", creative, cautious },
        { "com.pixelmatorteam.pixelmator.x", "Pixelmator Pro", creative, cautious },
        { "com.blackmagic-design.DaVinciResolve", "DaVinci Resolve", creative, cautious },
        { "com.apple.FinalCut", "Final Cut Pro", creative, cautious },
        { "com.apple.logic10", "Logic Pro", creative, cautious },
        { "com.apple.garageband10", "GarageBand", creative, cautious },
        { "org.blenderfoundation.blender", "Blender", creative, cautious },
        { "com.maxon.Cinema4D", "Cinema 4D", creative, cautious },
        { "com.apple.iWork.Pages", "Pages", creative, safeToQuit },
        { "com.apple.iWork.Numbers", "Numbers", creative, safeToQuit },
        { "com.apple.iWork.Keynote", "Keynote", creative, safeToQuit },
        { "com.apple.freeform", "Freeform", creative, safeToQuit },
        { "com.obsproject.obs-studio", "OBS Studio", creative, cautious },
        { "net.telestream.screenflow10", "ScreenFlow", creative, cautious },
        { "com.microsoft.VSCode", "Visual Studio Code", devTool, safeToQuit },
        { "com.apple.dt.Xcode", "Xcode", devTool, cautious },
        { "com.jetbrains.intellij", "IntelliJ IDEA", devTool, cautious },
        { "com.jetbrains.WebStorm", "WebStorm", devTool, cautious },
        { "com.jetbrains.pycharm", "PyCharm", devTool, cautious },
        { "com.jetbrains.datagrip", "DataGrip", devTool, safeToQuit },
        { "com.jetbrains.CLion", "CLion", devTool, cautious },
        { "com.jetbrains.rider", "Rider", devTool, cautious },
        { "com.jetbrains.goland", "GoLand", devTool, cautious },
        { "com.jetbrains.rubymine", "RubyMine", devTool, cautious },
        { "com.jetbrains.PhpStorm", "PhpStorm", devTool, cautious },
        { "com.sublimetext.4", "Sublime Text", devTool, safeToQuit },
        { "com.googlecode.iterm2", "iTerm2", devTool, cautious },
        { "com.apple.Terminal", "Terminal", devTool, cautious },
        { "com.docker.docker", "Docker Desktop", devTool, neverQuit },
        { "com.postmanlabs.mac", "Postman", devTool, safeToQuit },
        { "com.tinyapp.TablePlus", "TablePlus", devTool, safeToQuit },
        { "com.google.android.studio", "Android Studio", devTool, cautious },
        { "com.panic.Nova", "Nova", devTool, safeToQuit },
        { "com.todesktop.230313mzl4w4u92", "Cursor", devTool, safeToQuit },
        { "dev.warp.Warp-Stable", "Warp", devTool, cautious },
        { "com.github.GitHubClient", "GitHub Desktop", devTool, cautious },
        { "com.panic.Transmit", "Transmit", devTool, cautious },
        { "ch.sudo.cyberduck", "Cyberduck", devTool, cautious },
        { "com.linear", "Linear", devTool, safeToQuit },
        { "com.electron.replit", "Replit", devTool, safeToQuit },
        { "com.copilot.copilotapp", "Copilot (GitHub)", devTool, neverQuit },
        { "com.microsoft.VSCodeInsiders", "VS Code Insiders", devTool, safeToQuit },
        { "com.jetbrains.toolbox", "JetBrains Toolbox", devTool, neverQuit },
        { "com.tinyspeck.slackmacgap", "Slack", communication, safeToQuit },
        { "com.hnc.Discord", "Discord", communication, safeToQuit },
        { "us.zoom.xos", "Zoom", communication, safeToQuit },
        { "com.microsoft.teams2", "Microsoft Teams", communication, safeToQuit },
        { "ru.keepcoder.Telegram", "Telegram", communication, safeToQuit },
        { "net.whatsapp.WhatsApp", "WhatsApp", communication, safeToQuit },
        { "com.tencent.xinWeChat", "WeChat", communication, safeToQuit },
        { "com.bytedance.macos.feishu", "Lark (Feishu)", communication, safeToQuit },
        { "com.skype.skype", "Skype", communication, safeToQuit },
        { "com.apple.FaceTime", "FaceTime", communication, safeToQuit },
        { "com.apple.MobileSMS", "Messages", communication, neverQuit },
        { "com.readdle.smartemail-macos", "Spark Mail", communication, cautious },
        { "com.apple.mail", "Apple Mail", communication, cautious },
        { "com.tapbots.Ivory", "Ivory (Mastodon)", communication, safeToQuit },
        { "com.spotify.client", "Spotify", media, cautious },
        { "com.apple.Music", "Apple Music", media, cautious },
        { "org.videolan.vlc", "VLC", media, safeToQuit },
        { "com.colliderli.iina", "IINA", media, safeToQuit },
        { "tv.plex.desktop", "Plex", media, cautious },
        { "com.apple.podcasts", "Podcasts", media, cautious },
        { "com.apple.TV", "Apple TV", media, cautious },
        { "com.apple.Photos", "Photos", media, cautious },
        { "com.apple.Preview", "Preview", media, safeToQuit },
        { "com.apple.QuickTimePlayerX", "QuickTime Player", media, safeToQuit },
        { "com.apple.iBooksX", "Books", media, safeToQuit },
        { "com.microsoft.Word", "Microsoft Word", office, safeToQuit },
        { "com.microsoft.Excel", "Microsoft Excel", office, safeToQuit },
        { "com.microsoft.Powerpoint", "Microsoft PowerPoint", office, safeToQuit },
        { "com.microsoft.Outlook", "Microsoft Outlook", office, cautious },
        { "com.microsoft.onenote.mac", "Microsoft OneNote", office, cautious },
        { "notion.id", "Notion", office, safeToQuit },
        { "md.obsidian", "Obsidian", office, safeToQuit },
        { "net.shinyfrog.bear", "Bear", office, safeToQuit },
        { "com.lukilabs.lukiapp", "Craft", office, safeToQuit },
        { "com.ulyssesapp.mac", "Ulysses", office, safeToQuit },
        { "com.culturedcode.ThingsMac", "Things 3", office, safeToQuit },
        { "com.todoist.mac.Todoist", "Todoist", office, safeToQuit },
        { "com.omnigroup.OmniFocus3", "OmniFocus", office, safeToQuit },
        { "com.apple.iCal", "Calendar", office, neverQuit },
        { "com.apple.reminders", "Reminders", office, neverQuit },
        { "com.apple.Notes", "Notes", office, safeToQuit },
        { "com.apple.Maps", "Maps", office, safeToQuit },
        { "com.flexibits.fantastical2.mac", "Fantastical", office, neverQuit },
        { "com.getdropbox.dropbox", "Dropbox", cloudStorage, neverQuit },
        { "com.google.drivefs", "Google Drive", cloudStorage, neverQuit },
        { "com.microsoft.OneDrive", "OneDrive", cloudStorage, neverQuit },
        { "com.box.desktop", "Box Drive", cloudStorage, neverQuit },
        { "com.apple.ActivityMonitor", "Activity Monitor", systemUtility, neverQuit },
        { "com.apple.DiskUtility", "Disk Utility", systemUtility, neverQuit },
        { "com.apple.systempreferences", "System Settings", systemUtility, neverQuit },
        { "com.apple.finder", "Finder", systemUtility, neverQuit },
        { "com.apple.AppStore", "App Store", systemUtility, neverQuit },
        { "com.macpaw.CleanMyMac4", "CleanMyMac X", systemUtility, safeToQuit },
        { "com.runningwithcrayons.Alfred", "Alfred", systemUtility, neverQuit },
        { "com.raycast.macos", "Raycast", systemUtility, neverQuit },
        { "com.surteesstudios.Bartender", "Bartender", systemUtility, neverQuit },
        { "com.bjango.istatmenus", "iStat Menus", systemUtility, neverQuit },
        { "org.pqrs.Karabiner-Elements.Settings", "Karabiner-Elements", systemUtility, neverQuit },
        { "com.hegenberg.BetterTouchTool", "BetterTouchTool", systemUtility, neverQuit },
        { "com.crowdcafe.windowmagnet", "Magnet", systemUtility, neverQuit },
        { "com.knollsoft.Rectangle", "Rectangle", systemUtility, neverQuit },
        { "com.apple.PhotoBooth", "Photo Booth", systemUtility, safeToQuit },
        { "com.apple.weather", "Weather", systemUtility, safeToQuit },
        { "com.1password.1password", "1Password", security, neverQuit },
        { "com.bitwarden.desktop", "Bitwarden", security, neverQuit },
        { "at.obdev.LittleSnitchConfiguration", "Little Snitch", security, neverQuit },
        { "com.sindresorhus.Dato", "Dato", menuBarApp, neverQuit },
        { "com.if.Amphetamine", "Amphetamine", menuBarApp, neverQuit },
        { "com.dwarvesv.minimalbar", "Hidden Bar", menuBarApp, neverQuit },
        { "com.mowglii.ItsycalApp", "Itsycal", menuBarApp, neverQuit },
        { "com.nickvision.handmirror", "Hand Mirror", menuBarApp, neverQuit },
        { "com.app.menubarx", "MenubarX", menuBarApp, neverQuit },
        { "com.parallels.desktop.console", "Parallels Desktop", utility, cautious },
        { "com.vmware.fusion", "VMware Fusion", utility, cautious },
        { "fr.handbrake.HandBrake", "HandBrake", utility, cautious },
        { "com.adobe.acc.AdobeCreativeCloud", "Adobe Creative Cloud", utility, neverQuit },
        { "com.grammarly.ProjectLlama", "Grammarly", utility, neverQuit },
        { "com.valvesoftware.steam", "Steam", gaming, cautious },
        { "com.epicgames.EpicGamesLauncher", "Epic Games Launcher", gaming, cautious },
    };
}

std::unordered_map<std::string, KnownAppInfo> makeIndex(const std::vector<KnownAppInfo>& rows)
{
    std::unordered_map<std::string, KnownAppInfo> index;
    index.reserve(rows.size());
    for (const KnownAppInfo& row : rows) {
        index.emplace(row.bundleIdentifier, row);
    }
    return index;
}

AppCategory familyCategory(const std::string& prefix)
{
    for (const auto& [familyPrefix, category] : knownAppPrefixCategories()) {
        if (familyPrefix == prefix) {
            return category;
        }
    }
    return AppCategory::utility;
}

} // namespace

// Function-local statics: C++ guarantees a racing first use builds each table exactly once.
const std::vector<KnownAppInfo>& knownAppRows()
{
    static const std::vector<KnownAppInfo> rows = makeRows();
    return rows;
}

const std::unordered_map<std::string, KnownAppInfo>& knownApps()
{
    static const std::unordered_map<std::string, KnownAppInfo> index = makeIndex(knownAppRows());
    return index;
}

const std::vector<std::pair<std::string, IdleBehavior>>& knownAppPrefixBehaviors()
{
    static const std::vector<std::pair<std::string, IdleBehavior>> behaviors {
        { "com.adobe.", IdleBehavior::cautious },
        { "com.jetbrains.", IdleBehavior::cautious },
        { "com.seriflabs.", IdleBehavior::cautious },
    };
    return behaviors;
}

const std::vector<std::pair<std::string, AppCategory>>& knownAppPrefixCategories()
{
    static const std::vector<std::pair<std::string, AppCategory>> categories {
        { "com.adobe.", AppCategory::creative },
        { "com.jetbrains.", AppCategory::devTool },
        { "com.seriflabs.", AppCategory::creative },
    };
    return categories;
}

const std::unordered_set<std::string>& musicAppBundleIdentifiers()
{
    static const std::unordered_set<std::string> players {
        "com.apple.Music",
        "com.spotify.client",
        "com.tidal.desktop",
        "com.amazon.music",
        "com.deezer.deezer-desktop",
        "com.pandora.desktop",
        "com.soundcloud.desktop",
        "tv.plex.plexamp",
        "com.roon.Roon",
        "app.audirvana.Audirvana-Origin",
    };
    return players;
}

std::optional<KnownAppInfo> KnownAppInfo::lookup(const std::optional<std::string>& bundleIdentifier)
{
    if (!bundleIdentifier) {
        return std::nullopt;
    }
    const std::string& identifier = *bundleIdentifier;
    const auto& apps = knownApps();
    if (const auto row = apps.find(identifier); row != apps.end()) {
        return row->second;
    }
    // An explicit row always wins; the vendor families only cover the rest of their apps.
    for (const auto& [prefix, behavior] : knownAppPrefixBehaviors()) {
        if (!identifier.starts_with(prefix)) {
            continue;
        }
        const std::size_t lastDot = identifier.rfind('.');
        KnownAppInfo info;
        info.bundleIdentifier = identifier;
        // "com.adobe." itself names no app: the piece after its last dot is empty.
        info.displayName = lastDot == std::string::npos ? identifier : identifier.substr(lastDot + 1);
        info.category = familyCategory(prefix);
        info.idleBehavior = behavior;
        return info;
    }
    return std::nullopt;
}

} // namespace corvane
