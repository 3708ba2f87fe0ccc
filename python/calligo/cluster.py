"""Many pictures at once: on this machine's batch workers, or across a
dask.distributed cluster.

    >>> import calligo
    >>> items = [{"text": f"Caption {i}", "output": f"captions/{i}.png"} for i in range(1000)]
    >>> calligo.render_many(items, "/shared/out")                  # this machine
    >>> from distributed import Client
    >>> calligo.render_many(items, "/shared/out", client=Client("scheduler:8786"))

An item is a line of `calligo render --batch` as a dict: the request's JSON
form plus "output", the picture's path relative to `out_dir` (.png or
.webp; absolute paths and ".." are refused, missing folders are made). With
out_dir=None nothing is written: each result carries the picture's bytes,
in the format the item's "output" names (PNG when it names none).

Without a client, `calligo render --batch` renders the items in one worker
process per core. With a client, the items go to the cluster's workers in
chunks; each worker process loads libcalligo once and renders in process,
so its fonts stay loaded from one chunk to the next. The workers must be
able to import this package, and out_dir must be a folder they all reach
(a shared file system), or pass out_dir=None to get the bytes back.
"""

import json
import math
import os
import re
import shutil
import subprocess
import tempfile
from typing import List, NamedTuple, Optional

__all__ = ["render_many", "Rendered", "RenderManyError"]

_FORMATS = (".png", ".webp")


class Rendered(NamedTuple):
    """What became of one item, in the order of the items."""

    output: Optional[str]  # the item's "output"
    width: int = 0
    height: int = 0
    path: Optional[str] = None  # the file written, with out_dir
    data: Optional[bytes] = None  # the encoded picture, without out_dir
    error: Optional[str] = None  # why the item has no picture

    @property
    def ok(self):
        return self.error is None


class RenderManyError(Exception):
    """Some items had no picture; the others were rendered. `results` holds
    every item's Rendered, `failed` the ones with an error."""

    def __init__(self, results):
        self.results = results
        self.failed = [r for r in results if r.error is not None]
        first = self.failed[0]
        super().__init__(f"{len(self.failed)} of {len(results)} pictures failed; the first, "
                         f"{first.output!r}: {first.error}")


def _output_of(item):
    return item.get("output") if isinstance(item, dict) else None


def _format_of(output):
    ext = os.path.splitext(output)[1].lower() if isinstance(output, str) else ""
    return ext if ext in _FORMATS else None


def _output_problem(output):
    """Why `output` cannot be written under out_dir, or None. The same rules
    as `calligo render --batch` keeps for its lines."""
    if not isinstance(output, str) or not output:
        return ('"output" is missing or not a string: every item names its picture, '
                'e.g. "output": "caption1.png"')
    if os.path.isabs(output):
        return f'"output" {output} is an absolute path; give a path relative to out_dir'
    if ".." in re.split(r"/+", output):
        return f'"output" {output} steps out with ".."; pictures stay inside out_dir'
    if output.endswith("/"):
        return f'"output" {output} names a folder, not a file'
    if _format_of(output) is None:
        return f'"output" {output}: the name must end in .png or .webp'
    return None


# ------------------------------------------------------------ on a cluster

def _encode(picture, fmt):
    if fmt == ".png":
        return picture.to_png()
    raise ValueError(f"{fmt} is not written on a cluster yet; name a .png output")


def _write_atomically(path, data):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".calligo-", suffix=".part")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _render_chunk(chunk, out_dir):
    """Runs on a worker: renders each (index, item) in this process. Returns
    (index, width, height, data, error) for each."""
    from . import Request  # loads libcalligo in the worker, once per process
    done = []
    for index, item in chunk:
        try:
            fields = dict(item)
            output = fields.pop("output", None)
            fmt = _format_of(output) or ".png"
            picture = Request(fields).render()
            data = _encode(picture, fmt)
            if out_dir is not None:
                _write_atomically(os.path.join(out_dir, output), data)
                data = None
            done.append((index, picture.width, picture.height, data, None))
        except Exception as e:  # one item's failure stays with that item
            done.append((index, 0, 0, None, f"{type(e).__name__}: {e}" if not str(e).strip()
                         else str(e)))
    return done


def _on_cluster(items, out_dir, client, chunk_size):
    results = [None] * len(items)
    todo = []
    for index, item in enumerate(items):
        output = _output_of(item)
        problem = None
        if not isinstance(item, dict):
            problem = "expected a request object {...}"
        elif out_dir is not None:
            problem = _output_problem(output)
        if problem:
            results[index] = Rendered(output, error=problem)
        else:
            todo.append((index, item))
    if out_dir is not None:  # two items writing one file: the later one is refused
        seen = {}
        for index, item in list(todo):
            key = os.path.normpath(item["output"])
            if key in seen:
                results[index] = Rendered(item["output"], error=f'"output" {item["output"]} is '
                                          f"written by item {seen[key]} already")
                todo.remove((index, item))
            else:
                seen[key] = index
    if todo:
        if chunk_size is None:
            workers = len(client.scheduler_info().get("workers", {})) or 1
            chunk_size = max(1, min(256, math.ceil(len(todo) / (4 * workers))))
        chunks = [todo[i:i + chunk_size] for i in range(0, len(todo), chunk_size)]
        futures = client.map(_render_chunk, chunks, out_dir=out_dir, pure=False)
        for chunk_results in client.gather(futures):
            for index, width, height, data, error in chunk_results:
                output = items[index]["output"] if "output" in items[index] else None
                path = (os.path.join(out_dir, output) if out_dir is not None and error is None
                        else None)
                results[index] = Rendered(output, width, height, path, data, error)
    return results


# ------------------------------------------------------------ on this machine

def _command():
    """The calligo command that runs the batch."""
    candidates = [os.environ.get("CALLIGO_COMMAND")]
    from . import _command as bundled, default_host_path
    candidates.append(bundled.command_path())
    try:  # beside the host the library runs: bin/ of an installed tree, or the build tree
        candidates.append(os.path.join(os.path.dirname(default_host_path()), "calligo"))
    except Exception:
        pass
    candidates.append(shutil.which("calligo"))
    for path in candidates:
        if path and os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    raise FileNotFoundError("calligo.render_many: no calligo command to run the batch "
                            "(set CALLIGO_COMMAND to its path)")


_DONE = re.compile(r"^line (\d+): .*: (\d+)x(\d+)$")


def _on_this_machine(items, out_dir, jobs):
    command = _command()
    with tempfile.TemporaryDirectory(prefix="calligo-batch-") as scratch:
        folder = out_dir if out_dir is not None else scratch
        os.makedirs(folder, exist_ok=True)
        lines, outputs, unwritable = [], [], {}
        for index, item in enumerate(items):
            output = _output_of(item)
            if out_dir is None and isinstance(item, dict):  # the name only tells the format
                item = dict(item, output=f"{index:08d}{_format_of(output) or '.png'}")
            outputs.append(output)
            try:
                lines.append(json.dumps(item, ensure_ascii=False))
            except (TypeError, ValueError) as e:  # the line stays, so the numbers do
                unwritable[index] = f"not expressible in JSON: {e}"
                lines.append("null")
        # The batch file lies in the folder the outputs are relative to.
        fd, batch = tempfile.mkstemp(dir=folder, prefix=".calligo-batch-", suffix=".jsonl")
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            words = [command, "render", "--batch", batch] + (["-j", str(jobs)] if jobs else [])
            run = subprocess.run(words, capture_output=True, text=True, errors="replace")
        finally:
            os.unlink(batch)
        done = {}
        for line in run.stdout.splitlines():
            match = _DONE.match(line)
            if match:
                done[int(match.group(1)) - 1] = (int(match.group(2)), int(match.group(3)))
        failed = {}
        marker = re.compile(re.escape(batch) + r":(\d+): (.*)$")
        for line in run.stderr.splitlines():
            match = marker.search(line)
            if match:
                failed[int(match.group(1)) - 1] = match.group(2)
        results = []
        for index, item in enumerate(items):
            output = outputs[index]
            if index in done:
                width, height = done[index]
                written = item["output"] if out_dir is not None else f"{index:08d}{_format_of(output) or '.png'}"
                path = os.path.join(folder, written)
                if out_dir is None:
                    with open(path, "rb") as f:
                        results.append(Rendered(output, width, height, data=f.read()))
                else:
                    results.append(Rendered(output, width, height, path=path))
                continue
            error = unwritable.get(index) or failed.get(index)
            if error and isinstance(output, str) and error.startswith(output + ": ") and out_dir is not None:
                error = error[len(output) + 2:]
            if error is None:
                error = (f"calligo render --batch ended with code {run.returncode} without a word "
                         f"on this item: {run.stderr.strip()[-500:]}")
            results.append(Rendered(output, error=error))
        return results


def render_many(items, out_dir=None, client=None, *, chunk_size=None, jobs=None,
                errors="raise") -> List[Rendered]:
    """Renders every item (a dict in the form of a `calligo render --batch`
    line) and returns a Rendered for each, in the items' order.

    out_dir: the folder the items' "output" paths are relative to; None to
             get each picture's bytes back instead (Rendered.data).
    client:  a dask.distributed Client: the items run on its workers, in
             chunks of chunk_size items (default: about four chunks per
             worker, at most 256 items each). Without one, `calligo render
             --batch` runs them here, in `jobs` worker processes (default:
             one per core).
    errors:  "raise" (default) raises RenderManyError after every item was
             tried when any failed; "return" leaves the errors in the results.
    """
    if errors not in ("raise", "return"):
        raise ValueError('errors must be "raise" or "return"')
    items = list(items)
    if out_dir is not None:
        out_dir = os.path.abspath(os.fspath(out_dir))
    if not items:
        return []
    if client is None:
        results = _on_this_machine(items, out_dir, jobs)
    else:
        results = _on_cluster(items, out_dir, client, chunk_size)
    if errors == "raise" and any(r.error is not None for r in results):
        raise RenderManyError(results)
    return results
