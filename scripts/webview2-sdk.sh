#!/usr/bin/env bash
# Restores the WebView2 SDK (the NuGet package Microsoft.Web.WebView2, one pinned version) into a
# build tree with the machine's dotnet client, through a throw-away project file: its header
# WebView2.h and the x64 WebView2Loader.dll (+ import library) are what the Windows window needs.
# Nothing of it is committed. A second run finds the restored files and costs a fraction of a second.
# Prints the package's folder on its last line of standard output.
#   scripts/webview2-sdk.sh BUILD_DIR
set -euo pipefail
version=1.0.2903.40
build=$(realpath -m "${1:?usage: scripts/webview2-sdk.sh BUILD_DIR}")
packages=$build/nuget
package=$packages/microsoft.web.webview2/$version
needed=(build/native/include/WebView2.h build/native/x64/WebView2Loader.dll build/native/x64/WebView2Loader.dll.lib)

complete() {
  local f
  for f in "${needed[@]}"; do [ -f "$package/$f" ] || return 1; done
}

if ! complete; then
  command -v dotnet >/dev/null || {
    echo "webview2-sdk: the .NET SDK's dotnet client is missing (bash scripts/install-deps.sh says how to get it)" >&2
    exit 1
  }
  # The project only carries the reference: any target framework the installed SDK has will do.
  major=$(dotnet --version | cut -d. -f1)
  [[ $major =~ ^[0-9]+$ ]] || {
    echo "webview2-sdk: cannot read the .NET SDK's version" >&2
    exit 1
  }
  project=$build/webview2-sdk
  mkdir -p "$project"
  cat >"$project/restore.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>net$major.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="[$version]" /></ItemGroup>
</Project>
PROJECT
  echo "webview2-sdk: restoring Microsoft.Web.WebView2 $version" >&2
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$project/restore.csproj" --packages "$packages" --verbosity quiet >&2 || {
    echo "webview2-sdk: the restore of Microsoft.Web.WebView2 $version failed" >&2
    exit 1
  }
  complete || {
    echo "webview2-sdk: the restored package lacks one of: ${needed[*]}" >&2
    exit 1
  }
fi
echo "$package"
