#!/usr/bin/python3
"""The third-party components of a release executable, derived from its build, and what the
release writes from them. Run by scripts/release.sh with Debian's python3 (for python3-jsonschema).

  derive     --build DIR --source DIR --prefixes FILE --arch ARCH --cache DIR --out components.json
             the components of the executable DIR built: every archive or object the linker took
             (DIR/secret.map) and every header the compiler read (ninja's record), each mapped to
             the Debian package it came from and that package to an entry of
             release-components.json; a file whose package maps to none is an error
  notices    --components FILE --out DIR      LICENSES/ and THIRD_PARTY_NOTICES.md into DIR
  sources    --components FILE... --out DIR   the Debian source packages the release ships beside
                                              the archives (the C library's); prints their names
  spdx       --components FILE --archive FILE --version V --commit SHA --out FILE
  check-spdx FILE...                          each document against the SPDX 2.3 schema and its
                                              licence expressions against the SPDX licence list
  check-buildinfo --components FILE --buildinfo FILE   the executable's recorded library list
                                              names the same components and versions

Downloads (source packages, .deb files of another architecture) go through the private apt
configurations of scripts/deps.sh and are kept in the --cache folder.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "release-components.json")
SCHEMA = os.path.join(HERE, "..", "tests", "data", "spdx-2.3", "spdx-schema.json")
LICENSE_IDS = "/usr/share/nodejs/spdx-license-ids/index.json"
LICENSE_EXCEPTIONS = "/usr/share/nodejs/spdx-exceptions/index.json"
COMMON_LICENSES = "/usr/share/common-licenses"


class Failure(Exception):
    pass


def run(argv, env=None, cwd=None):
    result = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed: {result.stderr.strip()}")
    return result.stdout


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def upstream_version(debian_version):
    """The upstream part of a Debian version, without the repacking suffixes Debian adds."""
    version = debian_version.split(":", 1)[-1]
    if "-" in version:
        version = version.rsplit("-", 1)[0]
    return re.sub(r"[+~](dfsg|ds|repack)[0-9.]*$", "", version)


def apt_env(config):
    env = dict(os.environ)
    if config:
        env["APT_CONFIG"] = config
    else:
        env.pop("APT_CONFIG", None)
    return env


# --- Where each file came from ---------------------------------------------------------------

def linked_files(build):
    """The archives the linker took members from, and the objects it loaded from outside the build."""
    files = set()
    section = None
    with open(os.path.join(build, "secret.map"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Archive member included"):
                section = "archives"
                continue
            if section == "archives" and re.match(r"^(Discarded input sections|Memory Configuration|Allocating common symbols)", line):
                section = None
            if section == "archives" and line[:1] not in (" ", "\n", "\t"):
                path = re.sub(r"\(.*$", "", line.strip())
                if os.path.isabs(path):
                    files.add(os.path.normpath(path))
            match = re.match(r"^LOAD (/\S+\.o(bj)?)$", line.strip())
            if match:
                files.add(os.path.normpath(match.group(1)))
    if not files:
        raise Failure(f"{build}/secret.map names no library: was the plugin linked with SECRET_LINK_MAP=ON?")
    return files


def included_headers(build, source):
    out = run(["ninja", "-C", build, "-t", "deps"])
    inside = (os.path.realpath(source) + "/", os.path.realpath(build) + "/")
    headers = set()
    for line in out.splitlines():
        path = line.strip()
        if not line.startswith(" ") or not os.path.isabs(path):
            continue
        path = os.path.normpath(path)
        if not os.path.realpath(path).startswith(inside):
            headers.add(path)
    return headers


class Packages:
    """dpkg's and apt's knowledge of packages, asked once per package."""

    def __init__(self, cache, arm64_apt):
        self.cache = cache
        self.arm64_apt = arm64_apt
        self.owners = {}
        self.status = {}

    def learn_owners(self, paths):
        """Asks dpkg about many files at once (one by one takes a minute for a build's headers)."""
        wanted = sorted(set(paths) - set(self.owners))
        for start in range(0, len(wanted), 500):
            batch = wanted[start:start + 500]
            out = subprocess.run(["dpkg-query", "-S"] + batch, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            asked = set(batch)
            for line in out.splitlines():
                package, _, owned = line.partition(": ")
                if owned in asked and ", " not in package:
                    self.owners[owned] = package.split(":")[0]

    def owner(self, path):
        """The installed package that holds the file (by its path, else by the file it links to)."""
        if path in self.owners:
            return self.owners[path]
        found = None
        for candidate in (path, os.path.realpath(path)):
            result = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            if result.returncode == 0:
                for line in result.stdout.splitlines():
                    package, _, owned = line.partition(": ")
                    if owned == candidate and ", " not in package:
                        found = package.split(":")[0]
                        break
            if found:
                break
        if not found:
            raise Failure(f"{path} belongs to no installed Debian package, so it has no notice")
        self.owners[path] = found
        return found

    def installed(self, package):
        if package not in self.status:
            fields = "${Package}\t${Architecture}\t${Version}\t${source:Package}\t${source:Version}\t${Built-Using}"
            out = run(["dpkg-query", "-W", "-f", fields, package]).split("\t")
            self.status[package] = dict(zip(["package", "arch", "version", "source", "source_version", "built_using"], out))
        return self.status[package]

    def deb(self, package, arch, version):
        """Name and SHA-256 of the .deb, from apt's signed lists; its copyright file from the package
        as installed here, else from the .deb itself (downloaded once into the cache)."""
        native = arch in (run(["dpkg", "--print-architecture"]).strip(), "all")
        config = None if native else self.arm64_apt
        env = apt_env(config)
        qualified = f"{package}:{arch}" if not native else package
        show = subprocess.run(["apt-cache", "show", f"{qualified}={version}"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        filename = re.search(r"^Filename: (.*)$", show, re.M)
        digest = re.search(r"^SHA256: (.*)$", show, re.M)
        if not filename or not digest:
            raise Failure(f"apt's lists hold no .deb of {qualified} {version}: its checksum cannot be given")
        record = {"deb": os.path.basename(filename.group(1)), "sha256": digest.group(1)}
        installed = native and self.installed_version(package) == version
        if installed:
            record["copyright"] = os.path.realpath(f"/usr/share/doc/{package}/copyright")
        else:
            folder = os.path.join(self.cache, "debs")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, record["deb"])
            if not os.path.exists(path) or sha256(path) != record["sha256"]:
                run(["apt-get", "download", "-qq", f"{qualified}={version}"], env=env, cwd=folder)
                if sha256(path) != record["sha256"]:
                    raise Failure(f"{path} does not have the checksum apt's lists give")
            unpacked = os.path.join(folder, record["deb"] + ".d")
            if not os.path.isdir(unpacked):
                run(["dpkg-deb", "-x", path, unpacked + ".new"])
                os.rename(unpacked + ".new", unpacked)
            copyright = os.path.join(unpacked, "usr", "share", "doc", package, "copyright")
            record["copyright"] = os.path.realpath(copyright)
            if not record["copyright"].startswith(unpacked):  # a link into another package's folder
                record["copyright"] = os.path.join(unpacked, os.path.relpath(os.path.realpath(copyright), "/"))
        return record

    def installed_version(self, package):
        result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return result.stdout if result.returncode == 0 else None


class Sources:
    """Debian source packages, through the private deb-src configuration of scripts/deps.sh."""

    def __init__(self, cache, apt_config):
        self.cache = cache
        self.env = apt_env(apt_config)

    def files(self, package, version):
        """The files of the source package: name, size, SHA-256, as its .dsc lists them."""
        out = subprocess.run(["apt-get", "source", "--print-uris", "-qq", f"{package}={version}"], env=self.env, cwd="/",
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        entries = []
        for line in out.stdout.splitlines():
            match = re.match(r"^'[^']*' (\S+) (\d+) SHA256:([0-9a-f]{64})$", line)
            if match:
                entries.append({"name": match.group(1), "size": int(match.group(2)), "sha256": match.group(3)})
        if not entries:
            raise Failure(f"the mirror lists no source package {package} {version}: {out.stderr.strip()}")
        return entries

    def fetch(self, package, version):
        """The source package's folder in the cache, downloaded once; apt checks every file."""
        folder = os.path.join(self.cache, "sources", f"{package}_{version}")
        if not os.path.isfile(os.path.join(folder, ".complete")):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            run(["apt-get", "source", "--download-only", "-qq", f"{package}={version}"], env=self.env, cwd=folder)
            open(os.path.join(folder, ".complete"), "w").close()
        return folder

    def candidates(self, package, installed):
        out = subprocess.run(["apt-cache", "showsrc", package], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        listed = sorted(set(re.findall(r"^Version: (.*)$", out, re.M)), key=DebianVersion, reverse=True)
        return ([installed] if installed else []) + [v for v in listed if v != installed]


class DebianVersion:
    """Debian's version order, through dpkg itself."""

    def __init__(self, text):
        self.text = text

    def __lt__(self, other):
        return subprocess.run(["dpkg", "--compare-versions", self.text, "lt", other.text]).returncode == 0


def read_prefixes(path):
    """The prefixes of scripts/deps.sh this build used: folder, host package, build kind."""
    prefixes = []
    with open(path) as f:
        for line in f:
            folder, host_package, kind = line.rstrip("\n").split("\t")
            prefixes.append({"folder": os.path.normpath(folder), "host_package": host_package, "kind": kind})
    return sorted(prefixes, key=lambda p: -len(p["folder"]))


def derive(args):
    table = json.load(open(TABLE))
    packages = Packages(args.cache, args.arm64_apt)
    sources = Sources(args.cache, args.source_apt)
    prefixes = read_prefixes(args.prefixes)
    buildinfo = dict(line.rstrip("\n").split("\t") for line in open(os.path.join(args.build, "buildinfo-libraries.tsv")) if line.strip())

    # Each file, to the Debian package it came from: (kind, package, arch, version, source, source version).
    origins = {}
    files = sorted(linked_files(args.build)) + sorted(included_headers(args.build, args.source))
    packages.learn_owners(files + ["/usr/" + os.path.relpath(path, p["folder"]) for path in files for p in prefixes
                                   if p["kind"] == "headers" and path.startswith(p["folder"] + "/")])
    for path in files:
        prefix = next((p for p in prefixes if path.startswith(p["folder"] + "/")), None)
        if prefix and prefix["kind"] == "headers":
            # Headers copied from this machine's packages: the package that holds the same file.
            origin_path = "/usr/" + os.path.relpath(path, prefix["folder"])
            origins[path] = ("binary",) + host_origin(packages, packages.owner(origin_path), table)
        elif prefix and prefix["kind"] == "source":
            origins[path] = source_origin(prefix, sources, packages, buildinfo, table)
        elif prefix:
            origins[path] = binary_origin(prefix, packages, args.arch)
        else:
            origins[path] = ("binary",) + host_origin(packages, packages.owner(path), table)

    components = {}
    for path, origin in origins.items():
        kind, package, arch, version, source, source_version = origin
        if source in table["not_linked"]:
            continue
        name = component_of(table, source, path)
        if name is None:
            raise Failure(f"{path} comes from the Debian package {package} (source {source}), which "
                          "scripts/release-components.json does not name: the release would carry it without a notice")
        entry = components.setdefault(name, dict(table["components"][name], name=name, origins={}, files=0))
        entry["files"] += 1
        key = (kind, package, arch, version)
        entry["origins"][key] = {"kind": kind, "package": package, "arch": arch, "version": version,
                                 "source": source, "source_version": source_version}

    result = []
    for name in sorted(components):
        entry = components[name]
        origins_list = []
        versions = set()
        for key in sorted(entry["origins"]):
            origin = entry["origins"][key]
            versions.add(upstream_version(origin["source_version"]))
            if origin["kind"] == "source":
                files_ = sources.files(origin["package"], origin["version"])
                archive = next((f for f in files_ if re.search(r"\.orig\.tar\.[a-z0-9]+$", f["name"])), None) or \
                    next(f for f in files_ if re.search(r"\.tar\.[a-z0-9]+$", f["name"]))
                origin.update(file=archive["name"], sha256=archive["sha256"])
                folder = sources.fetch(origin["package"], origin["version"])
                origin["copyright"] = debian_file_from_source(folder, "debian/copyright", args.cache)
                origin["upstream_licence_files"] = [upstream_file(folder, archive["name"], name_, args.cache)
                                                    for name_ in entry.get("upstream_licence_files", [])]
            else:
                deb = packages.deb(origin["package"], origin["arch"], origin["version"])
                origin.update(file=deb["deb"], sha256=deb["sha256"], copyright=deb["copyright"])
            origins_list.append(origin)
        if len(versions) != 1:
            raise Failure(f"{name} comes from packages of different versions: {sorted(versions)}")
        result.append({"name": name, "title": entry["title"], "version": versions.pop(), "licence": entry["licence"],
                       "ship_source": entry.get("ship_source", False), "origins": origins_list})
    json.dump({"arch": args.arch, "components": result}, open(args.out, "w"), indent=2, sort_keys=True)
    for component in result:
        print(f"   {component['name']} {component['version']} ({component['licence']})")


def binary_origin(prefix, packages, arch):
    """A prefix that holds a copy of a Debian binary package's files: the package it recorded."""
    record = os.path.join(prefix["folder"], ".debian-binary")
    if os.path.exists(record):
        package, package_arch, version = open(record).read().split()
    else:
        # Made before the prefixes recorded it: this machine's package, which the recipe copies
        # for this machine's architecture.
        info = packages.installed(prefix["host_package"])
        package, package_arch, version = info["package"], info["arch"], info["version"]
        if arch != package_arch:
            raise Failure(f"{prefix['folder']} does not say which {arch} package it was copied from; "
                          "remove it to have it made again")
    if packages.installed_version(package) == version:
        info = packages.installed(package)
        source, source_version = info["source"], info["source_version"]
    else:
        source, source_version = debian_source_of(package, package_arch, version, packages)
    return ("binary", package, package_arch, version, source, source_version)


def host_origin(packages, package, table):
    info = packages.installed(package)
    return (info["package"], info["arch"], info["version"]) + cross_source(info, table)


def cross_source(info, table):
    """The source a package was built from: its own, or for a cross toolchain's, the one its
    Built-Using field names."""
    for pattern, source in table["cross_packages"].items():
        if pattern != "about" and re.match(pattern, info["package"]):
            match = re.search(rf"(?:^|, ){re.escape(source)} \(= ([^)]+)\)", info["built_using"])
            if not match:
                raise Failure(f"{info['package']} does not say which {source} it was built from")
            return (source, match.group(1))
    known = {s for c in table["components"].values() for s in c["sources"]} | set(table["not_linked"])
    if info["source"] in known:
        return (info["source"], info["source_version"])
    used = [(s, v) for s, v in re.findall(r"([^ ,]+) \(= ([^)]+)\)", info["built_using"]) if s in known]
    if len(used) == 1:
        return used[0]
    return (info["source"], info["source_version"])


def debian_source_of(package, arch, version, packages):
    env = apt_env(packages.arm64_apt)
    show = run(["apt-cache", "show", f"{package}:{arch}={version}"], env=env)
    match = re.search(r"^Source: (\S+)(?: \(([^)]+)\))?$", show, re.M)
    if not match:
        return (package, version)
    return (match.group(1), match.group(2) or version)


def source_origin(prefix, sources, packages, buildinfo, table):
    folder = prefix["folder"]
    info = packages.installed(prefix["host_package"])
    record = os.path.join(folder, ".debian-source")
    if os.path.exists(record):
        source, version = open(record).read().split()
    else:
        # Made before the prefixes recorded it: scripts/deps.sh took the first version the mirror
        # served, the installed one first; the one whose upstream version the library's own headers
        # give (the executable's library list) is that one.
        source = info["source"]
        name = component_of(table, source, folder)
        wanted = buildinfo.get(name)
        version = next((v for v in sources.candidates(source, info["source_version"]) if upstream_version(v) == wanted), None)
        if not wanted or not version:
            raise Failure(f"{folder} does not say which {source} source it was built from; remove it to have it made again")
    return ("source", source, "source", version, source, version)


def component_of(table, source, path):
    found = None
    for name, entry in table["components"].items():
        if source in entry["sources"]:
            if "files" in entry:
                if re.search(entry["files"], path):
                    return name
            elif found is None:
                found = name
    return found


def debian_file_from_source(folder, member, cache):
    """A file of the packaging (debian/…) of a downloaded source package."""
    names = os.listdir(folder)
    packaging = next((n for n in names if re.search(r"\.debian\.tar\.[a-z0-9]+$", n)), None)
    out = os.path.join(folder, ".files", member)
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        archive = packaging or next(n for n in names if re.search(r"\.tar\.[a-z0-9]+$", n))
        with tarfile.open(os.path.join(folder, archive)) as tar:
            wanted = next(m for m in tar.getmembers() if m.name.split("/", 1)[-1] == member or m.name == member)
            with tar.extractfile(wanted) as f, open(out, "wb") as o:
                o.write(f.read())
    return out


def upstream_file(folder, archive, name, cache):
    """A licence file at the top of the upstream source archive."""
    out = os.path.join(folder, ".files", "upstream", name)
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with tarfile.open(os.path.join(folder, archive)) as tar:
            member = next((m for m in tar.getmembers() if m.isfile() and m.name.split("/", 1)[-1] == name), None)
            if member is None:
                raise Failure(f"{archive} has no {name}")
            with tar.extractfile(member) as f, open(out, "wb") as o:
                o.write(f.read())
    return out


# --- Notices ---------------------------------------------------------------------------------

def common_licences(text):
    names = set()
    for name in re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+)", text):
        name = name.rstrip(".")
        if os.path.exists(os.path.join(COMMON_LICENSES, name)):
            names.add(name)
    return sorted(names)


def origin_label(origin):
    if origin["kind"] == "source":
        return f"built from the source package {origin['package']} {origin['version']}"
    return f"{origin['package']} {origin['version']} ({origin['arch']})"


def notices(args):
    data = json.load(open(args.components))
    top = os.path.join(args.out, "LICENSES")
    os.makedirs(top)
    rows = []
    for component in data["components"]:
        folder = os.path.join(top, component["name"])
        os.makedirs(folder)
        written = []
        copyrights = {}
        for origin in component["origins"]:
            copyrights.setdefault(open(origin["copyright"], "rb").read(), []).append(origin["package"])
        referenced = set()
        for text, owners in copyrights.items():
            name = "debian-copyright" if len(copyrights) == 1 else f"debian-copyright-{owners[0]}"
            with open(os.path.join(folder, name), "wb") as f:
                f.write(text)
            written.append(name)
            referenced.update(common_licences(text.decode("utf-8", "replace")))
        for origin in component["origins"]:
            for path in origin.get("upstream_licence_files", []):
                name = os.path.basename(path)
                shutil.copyfile(path, os.path.join(folder, name))
                written.append(name)
        for name in sorted(referenced):
            os.makedirs(os.path.join(folder, "common-licenses"), exist_ok=True)
            shutil.copyfile(os.path.realpath(os.path.join(COMMON_LICENSES, name)), os.path.join(folder, "common-licenses", name))
            written.append(f"common-licenses/{name}")
        if not written:
            raise Failure(f"{component['name']} has no notice")
        rows.append((component, written))

    lines = [
        "# Third-party notices",
        "",
        "The executable in this archive carries the components below, linked into it. The list is",
        "derived from the build: the archives and objects the linker took and the header-only",
        "libraries the compiler read. Each component's folder under `LICENSES/` holds the copyright",
        "file of the Debian package it came from (`debian-copyright`), the upstream licence files of",
        "the components built here from their source, and the licence texts those files refer to",
        "(`common-licenses/`). The plugin itself is under the Apache License 2.0 (`LICENSE`, `NOTICE`).",
        "",
        "| component | version | Debian package | licence (SPDX) | notices |",
        "|---|---|---|---|---|",
    ]
    for component, written in rows:
        origins = "; ".join(origin_label(o) for o in component["origins"])
        lines.append(f"| {component['title']} | {component['version']} | {origins} | `{component['licence']}` | "
                     f"`LICENSES/{component['name']}/` |")
    shipped = [c for c, _ in rows if c["ship_source"]]
    lines += ["", "## Source code", ""]
    for component in shipped:
        for origin in component["origins"]:
            lines.append(f"{component['title']}: linked statically. Its Debian source package, "
                         f"`{origin['source']}` {origin['source_version']} (`{origin['source']}_{origin['source_version'].split(':')[-1]}.dsc` "
                         "and the archives it names), is published beside this archive, in the same place.")
            lines.append("")
    lines.append(f"The source of this release of the plugin is the commit `{args.commit}` of the `secret` repository; "
                 f"`{args.source_archive}`, published beside this archive, holds it.")
    with open(os.path.join(args.out, "THIRD_PARTY_NOTICES.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


def ship_sources(args):
    sources = Sources(args.cache, args.source_apt)
    shipped = set()
    for path in args.components:
        for component in json.load(open(path))["components"]:
            if component["ship_source"]:
                for origin in component["origins"]:
                    shipped.add((origin["source"], origin["source_version"]))
    names = set()
    for source, version in sorted(shipped):
        folder = sources.fetch(source, version)
        for entry in sources.files(source, version):
            path = os.path.join(folder, entry["name"])
            if sha256(path) != entry["sha256"]:
                raise Failure(f"{path} does not have the checksum of {source} {version}'s .dsc")
            shutil.copyfile(path, os.path.join(args.out, entry["name"]))
            names.add(entry["name"])
    for name in sorted(names):
        print(name)


# --- SPDX ------------------------------------------------------------------------------------

def spdx_id(text):
    return re.sub(r"[^A-Za-z0-9.-]", "-", text)


def purl(origin):
    name = origin["package"].replace("+", "%2B")
    version = origin["version"].replace("+", "%2B").replace(":", "%3A")
    return f"pkg:deb/debian/{name}@{version}?arch={origin['arch']}"


def spdx(args):
    data = json.load(open(args.components))
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    archive_name = os.path.basename(args.archive)
    archive_sha = sha256(args.archive)
    name = archive_name
    for suffix in (".tar.gz", ".zip"):
        name = name.removesuffix(suffix)
    plugin_id = "SPDXRef-Package-secret"
    packages = [{
        "SPDXID": plugin_id,
        "name": "secret",
        "versionInfo": args.version,
        "packageFileName": archive_name,
        "checksums": [{"algorithm": "SHA256", "checksumValue": archive_sha}],
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "Apache-2.0",
        "licenseDeclared": "Apache-2.0",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "APPLICATION",
        "sourceInfo": f"built from the commit {args.commit} of the secret repository",
        "comment": f"the plugin of the QEL CLI, commit {args.commit}",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": plugin_id}]
    for component in data["components"]:
        for origin in component["origins"]:
            element = f"SPDXRef-Package-{spdx_id(component['name'])}-{spdx_id(origin['package'])}-{spdx_id(origin['arch'])}"
            if origin["kind"] == "source":
                source_info = f"built from the Debian source package {origin['package']} {origin['version']} ({origin['file']})"
            else:
                source_info = f"taken from the Debian binary package {origin['package']} {origin['version']} ({origin['arch']}), built from the source package {origin['source']} {origin['source_version']}"
            packages.append({
                "SPDXID": element,
                "name": component["name"],
                "versionInfo": component["version"],
                "supplier": "Organization: Debian",
                "packageFileName": origin["file"],
                "checksums": [{"algorithm": "SHA256", "checksumValue": origin["sha256"]}],
                "downloadLocation": "NOASSERTION",
                "filesAnalyzed": False,
                "licenseConcluded": component["licence"],
                "licenseDeclared": component["licence"],
                "copyrightText": "NOASSERTION",
                "primaryPackagePurpose": "LIBRARY",
                "sourceInfo": source_info,
                "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl", "referenceLocator": purl(origin)}],
            })
            relationships.append({"spdxElementId": plugin_id, "relationshipType": "CONTAINS", "relatedSpdxElement": element})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "documentNamespace": f"https://spdx.org/spdxdocs/{name}-{uuid.uuid5(uuid.NAMESPACE_URL, archive_sha)}",
        "creationInfo": {"created": created, "creators": ["Tool: secret scripts/release"]},
        "documentDescribes": [plugin_id],
        "packages": packages,
        "relationships": relationships,
    }
    with open(args.out, "w") as f:
        json.dump(document, f, indent=2, sort_keys=True)
        f.write("\n")


# Licence expressions: identifiers of the SPDX list joined by AND, OR and WITH an exception of the
# list, with parentheses; "+" after an identifier; LicenseRef- identifiers.
def check_expression(expression, ids, exceptions):
    tokens = re.findall(r"\(|\)|[A-Za-z0-9.+:-]+", expression)
    if "".join(tokens) != re.sub(r"\s+", "", expression):
        return "holds characters an expression cannot"
    position = 0

    def term():
        nonlocal position
        if position >= len(tokens):
            raise ValueError("ends early")
        token = tokens[position]
        position += 1
        if token == "(":
            expr()
            if position >= len(tokens) or tokens[position] != ")":
                raise ValueError("has an unclosed parenthesis")
            position += 1
            return
        identifier = token.removesuffix("+")
        if identifier not in ids and not identifier.startswith("LicenseRef-"):
            raise ValueError(f"names {token!r}, which is not on the SPDX licence list")
        if position < len(tokens) and tokens[position] == "WITH":
            position += 1
            if position >= len(tokens) or tokens[position] not in exceptions:
                raise ValueError("has WITH without an exception of the SPDX list")
            position += 1

    def expr():
        nonlocal position
        term()
        while position < len(tokens) and tokens[position] in ("AND", "OR"):
            position += 1
            term()

    try:
        expr()
        if position != len(tokens):
            raise ValueError(f"has {tokens[position]!r} where an operator belongs")
    except ValueError as problem:
        return str(problem)
    return None


def check_spdx(args):
    import jsonschema

    schema = json.load(open(SCHEMA))
    validator = jsonschema.Draft7Validator(schema)
    ids = set(json.load(open(LICENSE_IDS)))
    exceptions = set(json.load(open(LICENSE_EXCEPTIONS)))
    problems = []
    for path in args.files:
        document = json.load(open(path))
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
            problems.append(f"{path}: {'/'.join(map(str, error.absolute_path)) or '(document)'}: {error.message}")
        elements = {p["SPDXID"] for p in document.get("packages", [])} | {"SPDXRef-DOCUMENT"}
        for relationship in document.get("relationships", []):
            for end in ("spdxElementId", "relatedSpdxElement"):
                if relationship.get(end) not in elements:
                    problems.append(f"{path}: relationship names {relationship.get(end)!r}, which the document does not hold")
        for package in document.get("packages", []):
            for field in ("licenseConcluded", "licenseDeclared"):
                value = package.get(field, "NOASSERTION")
                if value in ("NOASSERTION", "NONE"):
                    continue
                problem = check_expression(value, ids, exceptions)
                if problem:
                    problems.append(f"{path}: {package['SPDXID']} {field} {value!r} {problem}")
        if not any(p.get("name") == "secret" for p in document.get("packages", [])):
            problems.append(f"{path}: the document does not describe the plugin")
    if problems:
        raise Failure("\n".join(problems))
    print(f"   {len(args.files)} SPDX documents valid (schema {os.path.relpath(SCHEMA, os.path.join(HERE, '..'))}, "
          f"{len(ids)} licences and {len(exceptions)} exceptions of the SPDX list)")


def check_buildinfo(args):
    derived = {c["name"]: c["version"] for c in json.load(open(args.components))["components"]}
    recorded = dict(line.rstrip("\n").split("\t") for line in open(args.buildinfo) if line.strip())
    if derived != recorded:
        missing = sorted(set(derived) - set(recorded))
        extra = sorted(set(recorded) - set(derived))
        differ = sorted(n for n in set(derived) & set(recorded) if derived[n] != recorded[n])
        raise Failure(f"the executable's library list and its components differ: not recorded {missing}, "
                      f"not linked {extra}, other versions {[(n, recorded[n], derived[n]) for n in differ]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("derive")
    for option in ("--build", "--source", "--prefixes", "--arch", "--cache", "--out", "--source-apt", "--arm64-apt"):
        p.add_argument(option, required=option not in ("--arm64-apt",))
    p = commands.add_parser("notices")
    for option in ("--components", "--out", "--commit", "--source-archive"):
        p.add_argument(option, required=True)
    p = commands.add_parser("sources")
    p.add_argument("--components", nargs="+", required=True)
    for option in ("--out", "--cache", "--source-apt"):
        p.add_argument(option, required=True)
    p = commands.add_parser("spdx")
    for option in ("--components", "--archive", "--version", "--commit", "--out"):
        p.add_argument(option, required=True)
    p = commands.add_parser("check-spdx")
    p.add_argument("files", nargs="+")
    p = commands.add_parser("check-buildinfo")
    for option in ("--components", "--buildinfo"):
        p.add_argument(option, required=True)
    args = parser.parse_args()
    try:
        {"derive": derive, "notices": notices, "sources": ship_sources, "spdx": spdx, "check-spdx": check_spdx,
         "check-buildinfo": check_buildinfo}[args.command](args)
    except Failure as failure:
        print(f"release: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
