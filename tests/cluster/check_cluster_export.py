#!/usr/bin/env python3
"""Independent reader of the cluster solver's model folder.

Reads the exported model folder of a generated project, rebuilds the primal
quadratic program

    minimise 1/2 x'Kx + f'x  subject to  x[a_k] - x[b_k] >= r_k

from the operator blocks ("rigMatr_<j>.bin", block diagonal K), the pair list
("constrIdxVec.bin", -1 for a fixed side), the right-hand side ("gapVec.bin")
and the hole loads ("holeForce.bin": f[node] += load * weight), solves it
with scipy and compares the result with the program's solution.

It also checks the consistency of the other files of the folder, and, when
asked, that every record of a gap translation file holds the negated gaps of
its source file (the generator's gap layout, node ids from the reference's
displacement table).

Exit codes: 0 passed, 1 a check failed, 77 numpy or scipy missing.
"""

import argparse
import os
import struct
import sys

try:
    import numpy as np
    import scipy.linalg as sla
    from scipy.optimize import nnls
except ImportError:  # pragma: no cover
    print("numpy or scipy missing: skipped")
    sys.exit(77)


def read_i32s(data, offset, count):
    return np.frombuffer(data, dtype="<i4", count=count, offset=offset), offset + 4 * count


def read_f64s(data, offset, count):
    return np.frombuffer(data, dtype="<f8", count=count, offset=offset), offset + 8 * count


def load(path):
    with open(path, "rb") as f:
        return f.read()


def read_matrix(path):
    data = load(path)
    rows, cols = struct.unpack_from("<ii", data, 0)
    if cols == -1:
        # Packed factor: n(n + 3) / 2 doubles, the lower triangle row by row
        # and one working row.
        n = rows
        vals, end = read_f64s(data, 8, n * (n + 3) // 2)
        if end != len(data):
            raise ValueError(f"{path}: {len(data)} bytes, expected {end}")
        return rows, cols, vals
    vals, end = read_f64s(data, 8, rows * cols)
    if end != len(data):
        raise ValueError(f"{path}: {len(data)} bytes, expected {end}")
    return rows, cols, vals.reshape(rows, cols)


def read_pairs(path, m_expected=None):
    data = load(path)
    (count,) = struct.unpack_from("<i", data, 0)
    vals, end = read_i32s(data, 4, count)
    if end != len(data) or count % 2:
        raise ValueError(f"{path}: bad length")
    pairs = vals.reshape(-1, 2)
    if m_expected is not None and len(pairs) != m_expected:
        raise ValueError(f"{path}: {len(pairs)} pairs, expected {m_expected}")
    return pairs


def read_hole_force(path):
    data = load(path)
    off = 0
    (h_count,) = struct.unpack_from("<i", data, off)
    off += 4
    holes = []
    for h in range(h_count):
        idx, x, y, z, force, c1 = struct.unpack_from("<i4fi", data, off)
        off += 24
        nodes = []
        for _ in range(c1):
            node, weight = struct.unpack_from("<id", data, off)
            off += 12
            nodes.append((node, weight))
        (c2,) = struct.unpack_from("<i", data, off)
        off += 4
        areas, off = read_i32s(data, off, c2)
        if idx != h:
            raise ValueError(f"{path}: record {h} holds hole {idx}")
        holes.append((force, nodes, list(areas)))
    if off != len(data):
        raise ValueError(f"{path}: {len(data) - off} bytes after the last record")
    return holes


def solve_qp(K, f, pairs, r):
    """Strictly convex QP with difference constraints: least-distance form
    solved by NNLS (Lawson-Hanson), then the active set solved exactly."""
    n = K.shape[0]
    m = len(pairs)
    N = np.zeros((n, m))
    for k, (a, b) in enumerate(pairs):
        if a >= 0:
            N[a, k] += 1.0
        if b >= 0:
            N[b, k] -= 1.0
    L = sla.cholesky(K, lower=True)
    # x = L^-T y, y0 = -L^-1 f; G = N' L^-T; min |z|^2 s.t. G z >= h.
    y0 = -sla.solve_triangular(L, f, lower=True)
    G = sla.solve_triangular(L, N, lower=True).T  # N' L^-T  (m x n)
    h = r - G @ y0
    E = np.vstack([G.T, h[None, :]])
    e = np.zeros(n + 1)
    e[n] = 1.0
    u, _ = nnls(E, e, maxiter=50 * (m + n + 10))
    res = E @ u - e
    if abs(res[n]) < 1e-300:
        raise RuntimeError("infeasible problem")
    z = -res[:n] / res[n]
    x = sla.solve_triangular(L.T, z + y0, lower=False)
    # Polish: solve the KKT system on the active set, adjust until signs hold.
    slack = N.T @ x - r
    scale = max(1.0, np.abs(r).max() if m else 1.0)
    active = np.where(slack < 1e-9 * scale)[0]
    for _ in range(200):
        A = N[:, active]
        Ki = sla.cho_factor(K, lower=True)
        KA = sla.cho_solve(Ki, A)
        Kf = sla.cho_solve(Ki, f)
        S = A.T @ KA
        lam = np.linalg.solve(S, r[active] + A.T @ Kf) if len(active) else np.zeros(0)
        x = sla.cho_solve(Ki, A @ lam - f) if len(active) else -Kf
        slack = N.T @ x - r
        bad_lam = np.where(lam < -1e-10 * max(1.0, np.abs(lam).max() if len(lam) else 1.0))[0]
        viol = np.where(slack < -1e-11 * scale)[0]
        if len(bad_lam) == 0 and len(viol) == 0:
            return x, active, lam
        if len(bad_lam):
            active = np.delete(active, bad_lam[np.argmin(lam[bad_lam])])
        else:
            active = np.sort(np.append(active, viol[np.argmin(slack[viol])]))
    raise RuntimeError("active-set polish did not settle")


def check_model(model, solution_path, tol, project=None):
    pairs = read_pairs(os.path.join(model, "constrIdxVec.bin"))
    m = len(pairs)
    data = load(os.path.join(model, "gapVec.bin"))
    (mm,) = struct.unpack_from("<i", data, 0)
    r, end = read_f64s(data, 4, mm)
    if mm != m or end != len(data):
        raise ValueError("gapVec.bin does not match the pair list")
    for name in ("constrIdxVecD.bin", "constrIdxVecR.bin"):
        path = os.path.join(model, name)
        if os.path.exists(path):
            read_pairs(path, m)
    # The force pairs start with P's pairs; the force gaps with P's gaps.
    force_pairs = read_pairs(os.path.join(model, "constrIdxVecForce.bin"))
    if not np.array_equal(force_pairs[:m], pairs):
        raise ValueError("constrIdxVecForce.bin does not start with P's pairs")
    data = load(os.path.join(model, "gapVecForce.bin"))
    one, total = struct.unpack_from("<ii", data, 0)
    rf, end = read_f64s(data, 8, total)
    if one != 1 or total != len(force_pairs) or end != len(data) or not np.array_equal(rf[:m], r):
        raise ValueError("gapVecForce.bin does not match")

    blocks = []
    j = 0
    while os.path.exists(os.path.join(model, f"rigMatr_{j}.bin")):
        rows, cols, B = read_matrix(os.path.join(model, f"rigMatr_{j}.bin"))
        if rows != cols:
            raise ValueError(f"rigMatr_{j}.bin is not square")
        blocks.append(B)
        j += 1
    if not blocks:
        raise ValueError("no operator block")
    K = sla.block_diag(*blocks)
    n = K.shape[0]
    # The factors: L L' = K (packed lower triangle row by row), ichol = L^-1.
    rows, cols, packed = read_matrix(os.path.join(model, "cholMatr.bin"))
    if rows != n or cols != -1:
        raise ValueError("cholMatr.bin has the wrong order")
    L = np.zeros((n, n))
    L[np.tril_indices(n)] = packed[: n * (n + 1) // 2]
    if not np.allclose(L @ L.T, K, rtol=1e-10, atol=1e-10 * np.abs(K).max()):
        if not np.allclose(L.T @ L, K, rtol=1e-10, atol=1e-10 * np.abs(K).max()):
            raise ValueError("cholMatr.bin does not factor the blocks")

    f = np.zeros(n)
    for force, nodes, _areas in read_hole_force(os.path.join(model, "holeForce.bin")):
        for node, weight in nodes:
            if node >= n:
                raise ValueError(f"holeForce.bin: node {node} outside {n} unknowns")
            if node >= 0:
                f[node] += float(np.float32(force)) * weight
    if project:
        # The loads of the hole records against the generator's own.
        ref = np.zeros(n)
        with open(os.path.join(project, "reference", "ref_displacements.txt")) as table:
            next(table)
            for line in table:
                parts = line.split()
                if len(parts) >= 4 and int(parts[2]) >= 0:
                    ref[int(parts[2])] = float(parts[3])
        diff = np.abs(ref - f).max()
        print(f"loads: max |f - reference| = {diff:.3g} (max |f| = {np.abs(f).max():.6g})")
        if diff > 1e-3 * max(1.0, np.abs(ref).max()):
            bad = np.where(np.abs(ref - f) > 1e-3)[0][:8]
            raise ValueError(f"the hole loads differ from the generator's at unknowns {list(bad)}: "
                             f"{list(f[bad])} against {list(ref[bad])}")
    x, active, _lam = solve_qp(K, f, pairs, r)

    rows, cols, program = read_matrix(solution_path)
    program = np.asarray(program).reshape(-1)[:n]
    err = np.abs(program - x).max()
    scale = max(1.0, np.abs(x).max())
    print(f"n={n} m={m} active={len(active)} max|x|={np.abs(x).max():.6g} max diff={err:.3g}")
    if err > tol * scale:
        raise ValueError(f"the program's solution differs from scipy's by {err:.3g}")

    # Node constraints: every index a constraint of P.
    data = load(os.path.join(model, "nodeConstraints.bin"))
    (count,) = struct.unpack_from("<i", data, 0)
    off = 4
    for _ in range(count):
        _sub, c = struct.unpack_from("<ii", data, off)
        off += 8
        idx, off = read_i32s(data, off, c)
        if len(idx) and (idx.min() < 0 or idx.max() >= m):
            raise ValueError("nodeConstraints.bin: index outside the constraints")
    if off != len(data):
        raise ValueError("nodeConstraints.bin: trailing bytes")
    return pairs


def read_reference_nodes(project):
    """unknown -> (node id, part) from the generator's displacement table."""
    table = {}
    with open(os.path.join(project, "reference", "ref_displacements.txt")) as f:
        next(f)
        for line in f:
            parts = line.split()
            if len(parts) < 3:
                continue
            node_id, part, unknown = int(parts[0]), int(parts[1]), int(parts[2])
            if unknown >= 0:
                table[unknown] = (node_id, part)
    return table


def read_generated_gap_file(path):
    """The generator's layout: int32 sub-areas, then per sub-area int32 k and k floats."""
    data = load(path)
    (count,) = struct.unpack_from("<i", data, 0)
    off = 4
    out = []
    for _ in range(count):
        (k,) = struct.unpack_from("<i", data, off)
        off += 4
        out.append(np.frombuffer(data, dtype="<f4", count=k, offset=off).astype(np.float64))
        off += 4 * k
    return out


def check_translation(translation, gap_folder, pairs, project):
    data = load(translation)
    n_files, m = struct.unpack_from("<ii", data, 0)
    if m != len(pairs) or len(data) != 8 + 8 * n_files * m:
        raise ValueError("translation file: wrong header or length")
    files = sorted((e for e in os.listdir(gap_folder)
                    if e.lower().endswith(".bin") and os.path.isfile(os.path.join(gap_folder, e))),
                   key=str.lower)
    if len(files) != n_files:
        raise ValueError(f"translation holds {n_files} records for {len(files)} files")
    nodes = read_reference_nodes(project)
    for i, name in enumerate(files):
        record, _ = read_f64s(data, 8 + 8 * i * m, m)
        fields = read_generated_gap_file(os.path.join(gap_folder, name))
        for c, (a, b) in enumerate(pairs):
            u = a if a >= 0 else b
            node_id, part = nodes[u]
            lower_part = part if a >= 0 else part - 1
            grid = node_id - part * 100000 - 1
            expected = -fields[grid][lower_part]
            if record[c] != expected:
                raise ValueError(f"{name}: constraint {c} holds {record[c]!r}, its file {expected!r}")
    print(f"translation: {n_files} records of {m} gaps equal their files")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--model", required=True)
    p.add_argument("--solution", required=True)
    p.add_argument("--project")
    p.add_argument("--translation")
    p.add_argument("--gap-folder")
    p.add_argument("--tol", type=float, default=1e-8)
    a = p.parse_args()
    try:
        pairs = check_model(a.model, a.solution, a.tol, a.project)
        if a.translation:
            check_translation(a.translation, a.gap_folder, pairs, a.project)
    except (ValueError, RuntimeError, KeyError, IndexError, struct.error) as e:
        print(f"FAILED: {e}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
