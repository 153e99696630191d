import { Switch } from "../components/ui/switch";
import { SettingRow } from "./SettingRow";

type Props = {
  /** The switch's id; the title is its label. */
  id: string;
  title: string;
  description?: string;
  note?: string;
  checked: boolean;
  disabled?: boolean;
  onCheckedChange: (on: boolean) => void;
};

/** A setting that is on or off: a row whose control is a switch. */
export function SwitchRow({
  id,
  title,
  description,
  note,
  checked,
  disabled,
  onCheckedChange,
}: Props) {
  return (
    <SettingRow
      id={id}
      title={title}
      description={description}
      note={note}
      control={
        <Switch id={id} checked={checked} disabled={disabled} onCheckedChange={onCheckedChange} />
      }
    />
  );
}
