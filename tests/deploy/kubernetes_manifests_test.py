#!/usr/bin/python3
"""The Kubernetes manifests in deploy/kubernetes checked offline against the API's types.

The types are those of Debian's python3-kubernetes, the API client generated from the API's
OpenAPI schema: every field must be one its object has (no misspelt or misplaced field), of
its type, and every required field present. Then what the recipe itself relies on: an Indexed
Job whose completions equal the shards it passes the program, and one ReadWriteMany volume
claim that the Job and the report pod both mount. Mutated copies of the manifests, each with
one such fault, must be refused, so that the check is seen to catch them.

    kubernetes_manifests_test.py DEPLOY_KUBERNETES_DIR
"""
import copy
import pathlib
import sys

import yaml
from kubernetes import client

PRIMITIVES = {"str": (str,), "int": (int,), "float": (int, float), "bool": (bool,)}


def model_class(api_version, kind):
    """V1Job for batch/v1 Job, V1Pod for v1 Pod; None for a kind the API does not have."""
    version = str(api_version).rsplit("/", 1)[-1]
    return getattr(client.models, version.capitalize() + str(kind), None)


def check_value(value, type_name, path, errors):
    if type_name.startswith("list["):
        if not isinstance(value, list):
            errors.append(f"{path}: a list expected, found {value!r}")
            return
        for i, item in enumerate(value):
            check_value(item, type_name[5:-1], f"{path}[{i}]", errors)
    elif type_name.startswith("dict("):
        if not isinstance(value, dict):
            errors.append(f"{path}: a map expected, found {value!r}")
            return
        item_type = type_name[type_name.index(",") + 1 : -1].strip()
        for key, item in value.items():
            check_value(item, item_type, f"{path}.{key}", errors)
    elif type_name in PRIMITIVES:
        # YAML reads 4 as a number and "4" as text; the API tells them apart, and so must this.
        wrong_bool = isinstance(value, bool) and type_name != "bool"
        if wrong_bool or not isinstance(value, PRIMITIVES[type_name]):
            errors.append(f"{path}: {type_name} expected, found {value!r}")
    elif type_name in ("object", "datetime", "date"):
        pass  # int-or-string and time stamps: any scalar the server itself would parse
    else:
        check_object(value, getattr(client.models, type_name), path, errors)


def check_object(value, klass, path, errors):
    if not isinstance(value, dict):
        errors.append(f"{path}: an object expected, found {value!r}")
        return
    attribute_of = {key: attr for attr, key in klass.attribute_map.items()}
    for key, item in value.items():
        if key not in attribute_of:
            errors.append(f"{path}: {klass.__name__} has no field {key!r}")
        else:
            check_value(item, klass.openapi_types[attribute_of[key]], f"{path}.{key}", errors)
    # The constructor refuses a missing required field (and a value outside an enumeration).
    try:
        klass(**{attribute_of[key]: item for key, item in value.items() if key in attribute_of})
    except ValueError as e:
        errors.append(f"{path}: {e}")


def check_document(doc, name):
    errors = []
    if not isinstance(doc, dict):
        return [f"{name}: not an object"]
    klass = model_class(doc.get("apiVersion"), doc.get("kind"))
    if klass is None:
        return [f"{name}: the API has no kind {doc.get('kind')!r} in {doc.get('apiVersion')!r}"]
    check_object(doc, klass, name, errors)
    return errors


def claim_names(doc):
    volumes = doc.get("spec", {}).get("volumes") or (
        doc.get("spec", {}).get("template", {}).get("spec", {}).get("volumes") or []
    )
    return [v.get("persistentVolumeClaim", {}).get("claimName") for v in volumes]


def check_recipe(docs):
    """What the recipe relies on beyond the schema."""
    errors = []
    job, pod, claim = docs["sweep-job.yaml"], docs["report-pod.yaml"], docs["sweep-pvc.yaml"]
    if job.get("kind") != "Job" or job.get("spec", {}).get("completionMode") != "Indexed":
        errors.append("sweep-job.yaml: not an Indexed Job")
    containers = job.get("spec", {}).get("template", {}).get("spec", {}).get("containers") or [{}]
    shards = [e.get("value") for e in containers[0].get("env") or [] if e.get("name") == "SHARDS"]
    completions = job.get("spec", {}).get("completions")
    if shards != [str(completions)]:
        errors.append(f"sweep-job.yaml: completions {completions} but SHARDS {shards}")
    if "ReadWriteMany" not in (claim.get("spec", {}).get("accessModes") or []):
        errors.append("sweep-pvc.yaml: the volume is not ReadWriteMany")
    claim_name = claim.get("metadata", {}).get("name")
    for name, doc in (("sweep-job.yaml", job), ("report-pod.yaml", pod)):
        if claim_names(doc) != [claim_name]:
            errors.append(f"{name}: mounts {claim_names(doc)}, not the claim {claim_name!r}")
    return errors


def check_all(docs):
    errors = []
    for name, doc in docs.items():
        errors += check_document(doc, name)
    return errors + check_recipe(docs)


def mutated(docs, name, change):
    copies = copy.deepcopy(docs)
    change(copies[name])
    return copies


def job_spec(doc):
    return doc["spec"]


def job_container(doc):
    return doc["spec"]["template"]["spec"]["containers"][0]


def rename(mapping, old, new):
    mapping[new] = mapping.pop(old)


# One fault each; every one must be refused.
FAULTS = [
    ("a misspelt field", "sweep-job.yaml", lambda d: rename(job_spec(d), "completions", "completion")),
    ("a field at the wrong level", "sweep-job.yaml",
     lambda d: d["spec"]["template"]["spec"].__setitem__("completionMode", "Indexed")),
    ("a number written as text", "sweep-job.yaml", lambda d: job_spec(d).__setitem__("parallelism", "4")),
    ("text written as a number", "sweep-job.yaml",
     lambda d: job_container(d)["env"][1].__setitem__("value", 4)),
    ("a required field left out", "report-pod.yaml",
     lambda d: d["spec"]["containers"][0].pop("name")),
    ("a kind the API lacks", "sweep-pvc.yaml", lambda d: d.__setitem__("kind", "PersistentVolumeClaims")),
    ("completions unlike SHARDS", "sweep-job.yaml", lambda d: job_spec(d).__setitem__("completions", 3)),
    ("another claim mounted", "report-pod.yaml",
     lambda d: d["spec"]["volumes"][0]["persistentVolumeClaim"].__setitem__("claimName", "other")),
]


def main():
    folder = pathlib.Path(sys.argv[1])
    docs = {}
    for path in sorted(folder.glob("*.yaml")):
        loaded = list(yaml.safe_load_all(path.read_text()))
        if len(loaded) != 1:
            print(f"kubernetes_manifests_test: {path.name}: {len(loaded)} documents, 1 expected")
            return 1
        docs[path.name] = loaded[0]
    if sorted(docs) != ["report-pod.yaml", "sweep-job.yaml", "sweep-pvc.yaml"]:
        print(f"kubernetes_manifests_test: unexpected manifests {sorted(docs)}")
        return 1

    failures = 0
    errors = check_all(docs)
    for error in errors:
        print(f"kubernetes_manifests_test: {error}")
    failures += bool(errors)
    for what, name, change in FAULTS:
        if not check_all(mutated(docs, name, change)):
            print(f"kubernetes_manifests_test: {what} in {name} went unnoticed")
            failures += 1
    passed = 1 + len(FAULTS) - failures
    print(f"kubernetes_manifests_test: {passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
