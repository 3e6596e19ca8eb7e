#!/usr/bin/env python3
"""Checks that a DOS image's code fits its stack.

Reads, for every object given, the compiler's frame sizes (OBJECT.su, from -fstack-usage) and
call graph (OBJECT.ci, from -fcallgraph-info=su). Fails when a frame is not of static size,
when a function calls itself through any chain (its depth would be unknown), when one frame or
the deepest call chain from the program's entry would not fit the stack, or when the deepest
chain from the interrupt entry would not fit the interrupt stack. An interrupt can come on top
of the deepest chain of the program, so the two are added. A call through a pointer is counted
as deep as the deepest chain of any function; a call to a function without a graph (assembly,
the memory routines) as nothing, since those use a few words of stack at most.
"""
import argparse
import os
import re
import sys

PROGRAM_ENTRIES = ("dos_main",)
INTERRUPT_ENTRY = "dos_interrupt_dispatch"
HOOK_ENTRY = "dos_call_hook_verdict"
INDIRECT = "__indirect_call"
# What the assembly entries push before they call into the compiled code, with room for the
# previous handlers they chain to (the BIOS's and the handlers hooked on it).
INTERRUPT_RESERVE = 640

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z, ]+)\)")


def read_graph(objects):
    frames, kinds, calls, problems = {}, {}, {}, []
    for obj in objects:
        base = obj[:-2] if obj.endswith(".o") else obj
        graph = base + ".ci"
        if not os.path.exists(graph):
            if obj.endswith(".o") and os.path.exists(base + ".su"):
                problems.append(f"{obj}: no call graph")
            continue
        with open(graph) as text:
            content = text.read()
        for name, label in NODE.findall(content):
            frame = FRAME.search(label)
            if frame is None:
                continue  # a function this object only calls
            frames[name] = int(frame.group(1))
            kinds[name] = frame.group(2)
            label_name = label.split("\\n")[0]
            kinds[name + "#label"] = label_name
        for source, target in EDGE.findall(content):
            calls.setdefault(source, set()).add(target)
    return frames, kinds, calls, problems


def deepest(frames, calls, problems):
    depth, chain, active = {}, {}, set()
    indirect_depth = [0]

    def visit(name):
        if name in depth:
            return depth[name]
        if name in active:
            problems.append(f"recursion through {name}: its stack depth is unknown")
            return 0
        if name not in frames:
            return 0
        active.add(name)
        best, best_callee = 0, None
        for callee in sorted(calls.get(name, ())):
            below = indirect_depth[0] if callee == INDIRECT else visit(callee)
            if below > best:
                best, best_callee = below, callee
        active.discard(name)
        depth[name] = frames[name] + best
        chain[name] = best_callee
        return depth[name]

    for name in sorted(frames):
        visit(name)
    # Calls through a pointer may reach any function: as deep as the deepest of all.
    indirect_depth[0] = max(depth.values(), default=0)
    depth.clear()
    chain.clear()
    for name in sorted(frames):
        visit(name)
    return depth, chain


def describe(name, chain, frames, kinds):
    steps = []
    while name is not None and name in frames:
        steps.append(f"{kinds.get(name + '#label', name)} ({frames[name]})")
        name = chain.get(name)
    return " -> ".join(steps)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stack", type=int, required=True)
    parser.add_argument("--interrupt-stack", type=int, required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()

    frames, kinds, calls, problems = read_graph(args.objects)
    for name, size in sorted(frames.items()):
        if "dynamic" in kinds[name] and "bounded" not in kinds[name]:
            problems.append(f"{kinds[name + '#label']}: a frame of unbounded dynamic size")
        if size > args.stack:
            problems.append(f"{kinds[name + '#label']}: a frame of {size} bytes does not fit the "
                            f"{args.stack}-byte stack")
    depth, chain = deepest(frames, calls, problems)

    interrupt = depth.get(INTERRUPT_ENTRY, 0) + INTERRUPT_RESERVE if INTERRUPT_ENTRY in frames else 0
    if interrupt > args.interrupt_stack:
        problems.append(f"the interrupt entry needs {interrupt} bytes, more than the "
                        f"{args.interrupt_stack}-byte interrupt stack: "
                        f"{describe(INTERRUPT_ENTRY, chain, frames, kinds)}")
    if HOOK_ENTRY in frames:
        hook = depth[HOOK_ENTRY] + interrupt
        if hook > args.interrupt_stack:
            problems.append(f"the hooks' verdict needs {hook} bytes with an interrupt on top, more than the "
                            f"{args.interrupt_stack}-byte interrupt stack: {describe(HOOK_ENTRY, chain, frames, kinds)}")
        else:
            print(f"interrupt stack: {depth[HOOK_ENTRY]} bytes for the hooks' verdict, {interrupt} for an "
                  f"interrupt on top, of {args.interrupt_stack}")
    for entry in PROGRAM_ENTRIES:
        if entry not in frames:
            continue
        need = depth[entry] + interrupt
        if need > args.stack:
            problems.append(f"the deepest call chain needs {need} bytes with an interrupt on top, "
                            f"more than the {args.stack}-byte stack: {describe(entry, chain, frames, kinds)}")
        else:
            print(f"stack: {depth[entry]} bytes deepest from {entry}, {interrupt} for an interrupt, "
                  f"of {args.stack}")
    for problem in problems:
        print("stack check:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
